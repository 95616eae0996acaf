#pragma once
// The logger's serial ports and UDP sockets: two output and five input port
// objects over QSerialPort ("Comm n" is the device of COMMDEVICE(n-1) in the
// settings file), the UDP sender that broadcasts lines and the UDP listener.
// Received bytes become lines (LineAssembler) and go out through callbacks on
// the thread that owns this object, the UI thread.
#include <QByteArray>
#include <QHostAddress>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logger/LineAssembler.h"

class QObject;
class QSerialPort;
class QUdpSocket;

namespace hx {

struct LoggerSettings;

class CommPorts {
 public:
  static constexpr int kEntries = 16;  // "Comm1" .. "Comm16"
  static constexpr int kOutputs = 2;
  static constexpr int kInputs = 5;
  static constexpr int kObjects = kOutputs + kInputs;

  explicit CommPorts(LoggerSettings& settings);
  ~CommPorts();
  CommPorts(const CommPorts&) = delete;
  CommPorts& operator=(const CommPorts&) = delete;

  // The device of entry n (1..16).
  std::string Device(int n) const;

  // --- probing: entries whose port could not be opened and closed
  void ProbePorts();
  // Only entries disabled so far are tried again.
  void RecheckPorts();
  bool Available(int n) const { return available_[static_cast<size_t>(n - 1)]; }
  void SetAvailable(int n, bool on) { available_[static_cast<size_t>(n - 1)] = on; }

  // --- serial settings: opens the output and input ports on the ticked
  // entries at the chosen rate; failures go to onMessage. Returns the status
  // bar text ("Comm output: 3, 4 Comm Input: 5, 6, ").
  std::string ApplySerial();
  void CloseAll();
  // Port object i (0, 1 outputs; 2..6 inputs): its entry when open, else 0.
  int OpenNumber(int object) const;
  // The first port object, outputs first, whose entry is n; -1 when none.
  int ObjectForEntry(int n) const;

  // --- writing
  // Trims the line; writes it with CR LF to output port 1 (selector 0 or 1)
  // and 2 (selector 0 or 2), and broadcasts it when "Broadcast incoming data
  // from comm ports" is ticked. False with the error text at the first error.
  bool SendString(const std::string& line, int selector, std::string* error = nullptr);
  // The same to the serial outputs only (UDP lines are never broadcast again).
  bool WriteToOutputs(const std::string& line, int selector, std::string* error = nullptr);
  // One datagram as it stands to the broadcast address and the UDP port,
  // switching broadcasting on (the simulations' lines).
  bool Broadcast(const std::string& datagram, std::string* error = nullptr);
  // Broadcasting stays on once switched on; the playback switches it off.
  bool Broadcasting() const { return broadcasting_; }
  void StopBroadcasting() { broadcasting_ = false; }
  // The address broadcasts go to (a setting; 255.255.255.255 by default).
  void SetBroadcastAddress(const std::string& host) { broadcastHost_ = host; }
  const std::string& BroadcastAddress() const { return broadcastHost_; }
  quint16 SenderPort() const;

  // --- listening
  bool StartListening(int port, std::string* error = nullptr);
  void StopListening();
  bool Listening() const { return listener_ != nullptr; }
  quint16 ListeningPort() const;

  // --- events (the UI thread)
  std::function<void(int entry, const std::string& line)> onSerialLine;
  std::function<void(const std::string& line)> onUdpLine;
  std::function<void(int entry, const QByteArray& bytes)> onSerialData;  // the terminal
  std::function<void(const QByteArray& datagram)> onDatagram;           // "Display UDP data"
  std::function<void(const std::string& text)> onMessage;               // for the user
  std::function<void(const std::string& text)> onLog;                   // the boot log

 private:
  struct Port {
    QSerialPort* serial = nullptr;
    int number = 0;
    LineAssembler lines;
  };
  bool OpenPort(Port& p, int n, int baud, bool input, std::string* error);
  void ClosePort(Port& p);
  void ReadPort(int object);
  void ReadDatagrams();
  bool IsOwnDatagram(const QHostAddress& from, quint16 port) const;
  int Baud() const;

  LoggerSettings& settings_;
  std::unique_ptr<QObject> owner_;
  std::array<Port, kObjects> ports_;
  std::array<bool, kEntries> available_{};
  QUdpSocket* sender_ = nullptr;
  QUdpSocket* listener_ = nullptr;
  bool broadcasting_ = false;
  std::string broadcastHost_ = "255.255.255.255";
  QHostAddress broadcastTo_;
  quint16 broadcastPort_ = 0;
};

}  // namespace hx
