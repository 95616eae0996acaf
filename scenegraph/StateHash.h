#pragma once
// What a frame shows, boiled down to one number: every object of the scene
// adds the state it draws from, so that two equal keys mean the same picture
// and the viewer draws only when the key moves. Changes that leave no trace in
// public state (a new texture image, a rebuilt mesh, data outside the scene)
// raise the process-wide scene revision instead, which the key includes.
#include <QString>
#include <QVector3D>
#include <QVector4D>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace hx::sg {

class StateHash {
public:
    void add(uint64_t v) {
        h_ ^= v + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0xFF51AFD7ED558CCDull;
        h_ ^= h_ >> 32;
    }
    void add(bool v) { add(uint64_t(v ? 1 : 2)); }
    void add(int v) { add(uint64_t(uint32_t(v))); }
    void add(unsigned v) { add(uint64_t(v)); }
    void add(long long v) { add(uint64_t(v)); }
    void add(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(uint64_t(bits) | (uint64_t(0xF1) << 40));
    }
    void add(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
    void add(const void* p) { add(uint64_t(reinterpret_cast<uintptr_t>(p))); }
    void add(const QVector3D& v) { add(v.x()), add(v.y()), add(v.z()); }
    void add(const QVector4D& v) { add(v.x()), add(v.y()), add(v.z()), add(v.w()); }
    void add(const QString& s) {
        add(uint64_t(s.size()));
        addBytes(s.constData(), size_t(s.size()) * sizeof(QChar));
    }
    template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    void add(E e) { add(uint64_t(e)); }
    // Whole arrays go in eight bytes at a time (long lines stay cheap).
    void addBytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            add(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p + i, n - i);
        add(tail ^ (uint64_t(n) << 56));
    }
    void add(const std::vector<QVector3D>& v) {
        add(uint64_t(v.size()));
        if (!v.empty())
            addBytes(v.data(), v.size() * sizeof(QVector3D));
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xCBF29CE484222325ull;
};

// The process-wide scene revision: raised by every change that the objects'
// public state does not show (see above). Any thread may raise it.
uint64_t sceneRevision();
void markSceneChanged();

} // namespace hx::sg
