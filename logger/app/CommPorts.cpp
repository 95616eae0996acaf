/*
 * Carries lines between the logger and its serial ports and UDP sockets. ApplySerial opens the
 * port objects from the ticked settings; after that, bytes run from ReadPort through the port's
 * own line assembler to onSerialLine, and datagrams from ReadDatagrams through a fresh assembler
 * to onUdpLine. Outgoing lines pass SendString, which writes the serial outputs first and then
 * broadcasts if the setting asks for it. The Qt objects belong to owner_ and report through its
 * event loop.
 */
#include "logger/app/CommPorts.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QObject>
#include <QSerialPort>
#include <QUdpSocket>

#include "logger/LoggerSettings.h"
#include "logger/LoggerText.h"

namespace hx {

// Entries count as available until ProbePorts finds otherwise. The handlers capture the index i by
// value, so they stay valid after the loop.
CommPorts::CommPorts(LoggerSettings& settings) : settings_(settings), owner_(std::make_unique<QObject>()) {
  available_.fill(true);
  for (int i = 0; i < kObjects; ++i) {
    Port& p = ports_[static_cast<size_t>(i)];
    p.serial = new QSerialPort(owner_.get());
    QObject::connect(p.serial, &QSerialPort::readyRead, owner_.get(), [this, i] { ReadPort(i); });
    QObject::connect(p.serial, &QSerialPort::errorOccurred, owner_.get(), [this, i](QSerialPort::SerialPortError e) {
      // A device that went away (a cable pulled, a pseudo-terminal closed):
      // the port closes instead of reporting the same failure over and over.
      Port& port = ports_[static_cast<size_t>(i)];
      if (e == QSerialPort::ResourceError && port.serial->isOpen()) {
        // The text is taken before ClosePort, whose clearError resets it.
        if (onLog) onLog("Comm" + std::to_string(port.number) + " closed: " + port.serial->errorString().toStdString());
        ClosePort(port);
      }
    });
  }
  sender_ = new QUdpSocket(owner_.get());
}

// Closing here matters because ports_ is declared after owner_ and so is destroyed before it: the
// serial objects would outlive the line assemblers their handlers use.
CommPorts::~CommPorts() {
  CloseAll();
  StopListening();
}

// A blank setting falls back to the Linux name, one lower than the entry: entry 3 is /dev/ttyS2.
// Numbers outside 1..16 give an empty name.
std::string CommPorts::Device(int n) const {
  if (n < 1 || n > kEntries) return {};
  const std::string& d = settings_.CommDevice[static_cast<size_t>(n - 1)];
  return d.empty() ? "/dev/ttyS" + std::to_string(n - 1) : d;
}

// std::stoi throws on text that does not begin with a number, so the baud items must be plain
// rates. 4800 is the usual NMEA-0183 rate.
int CommPorts::Baud() const {
  const std::string& text = ItemText(items::Baud, settings_.rgpBaud);
  return text.empty() ? 4800 : std::stoi(text);
}

bool CommPorts::OpenPort(Port& p, int n, int baud, bool input, std::string* error) {
  p.serial->setPortName(QString::fromStdString(Device(n)));
  p.number = n;
  // Drops the unfinished line of the device used before, which would otherwise be joined to the
  // first bytes of the new one.
  p.lines.Reset();
  if (!p.serial->open(input ? QIODevice::ReadWrite : QIODevice::WriteOnly)) {
    if (error) *error = p.serial->errorString().toStdString();
    // WriteToOutputs tests error(), so a failed open must not leave its error behind.
    p.serial->clearError();
    return false;
  }
  // NMEA-0183: 8 data bits, no parity, one stop bit.
  p.serial->setBaudRate(baud);
  p.serial->setDataBits(QSerialPort::Data8);
  p.serial->setParity(QSerialPort::NoParity);
  p.serial->setStopBits(QSerialPort::OneStop);
  p.serial->setFlowControl(QSerialPort::NoFlowControl);
  return true;
}

// The entry number stays after a close; OpenNumber therefore asks isOpen first, and ApplySerial
// sets the number back to 0 itself.
void CommPorts::ClosePort(Port& p) {
  if (p.serial->isOpen()) p.serial->close();
  p.serial->clearError();
  p.lines.Reset();
}

void CommPorts::CloseAll() {
  for (Port& p : ports_) ClosePort(p);
}

int CommPorts::OpenNumber(int object) const {
  if (object < 0 || object >= kObjects) return 0;
  const Port& p = ports_[static_cast<size_t>(object)];
  return p.serial->isOpen() ? p.number : 0;
}

// Unused port objects hold number 0, so without the n > 0 test a query for entry 0 would find one
// of them.
int CommPorts::ObjectForEntry(int n) const {
  for (int i = 0; i < kObjects; ++i)
    if (ports_[static_cast<size_t>(i)].number == n && n > 0) return i;
  return -1;
}

// QSerialPort opens a device exclusively, so an entry in use, even by this object's own ports, is
// marked unavailable. Probe before ApplySerial or after CloseAll.
void CommPorts::ProbePorts() {
  for (int n = 1; n <= kEntries; ++n) {
    QSerialPort probe(QString::fromStdString(Device(n)));
    const bool ok = probe.open(QIODevice::ReadWrite);
    if (ok) probe.close();
    available_[static_cast<size_t>(n - 1)] = ok;
  }
}

// Turns entries on but never off. Skipping the available ones also spares ports that are open now,
// which would fail a second exclusive open.
void CommPorts::RecheckPorts() {
  for (int n = 1; n <= kEntries; ++n) {
    if (available_[static_cast<size_t>(n - 1)]) continue;
    QSerialPort probe(QString::fromStdString(Device(n)));
    if (probe.open(QIODevice::ReadWrite)) {
      probe.close();
      available_[static_cast<size_t>(n - 1)] = true;
    }
  }
}

std::string CommPorts::ApplySerial() {
  const int baud = Baud();
  auto report = [this](const char* kind, int n, const std::string& err) {
    const std::string text = std::string("Error opening ") + kind + " comm port " + std::to_string(n) +
                             " .Please check your comm port settings in KVXWakrel. " + err;
    if (onLog) onLog(text);
    if (onMessage) onMessage(text);
  };

  // Both outputs close before the entries are gone through, because an output still open counts as
  // taken in the search below.
  for (int i = 0; i < kOutputs; ++i) {
    ClosePort(ports_[static_cast<size_t>(i)]);
    ports_[static_cast<size_t>(i)].number = 0;
  }
  for (int n = 1; n <= kEntries; ++n) {
    if (!settings_.clbWrite[static_cast<size_t>(n - 1)]) continue;
    Port* target = nullptr;
    // With entries 3, 4 and 7 ticked, object 0 gets Comm3, object 1 gets Comm4 and Comm7 is passed
    // over without a message. An open that fails leaves its object free for the next ticked entry.
    if (!ports_[0].serial->isOpen()) target = &ports_[0];
    else if (!ports_[1].serial->isOpen()) target = &ports_[1];
    if (!target) continue;
    std::string err;
    if (!OpenPort(*target, n, baud, false, &err)) report("output", n, err);
  }
  std::string status = "Comm output: ";
  if (OpenNumber(0)) status += std::to_string(OpenNumber(0));
  if (OpenNumber(1)) status += ", " + std::to_string(OpenNumber(1));

  for (int i = kOutputs; i < kObjects; ++i) {
    ClosePort(ports_[static_cast<size_t>(i)]);
    ports_[static_cast<size_t>(i)].number = 0;
  }
  int next = kOutputs;
  for (int n = 1; n <= kEntries && next < kObjects; ++n) {
    if (!settings_.clbRead[static_cast<size_t>(n - 1)]) continue;
    std::string err;
    // Only a successful open moves on to the next object. With 5, 6 and 8 ticked and 6 failing,
    // object 2 gets Comm5 and object 3 gets Comm8.
    if (OpenPort(ports_[static_cast<size_t>(next)], n, baud, true, &err)) ++next;
    else report("input", n, err);
  }
  status += " Comm Input: ";
  for (int i = kOutputs; i < kObjects; ++i)
    if (OpenNumber(i)) status += std::to_string(OpenNumber(i)) + ", ";
  return status;
}

void CommPorts::ReadPort(int object) {
  Port& p = ports_[static_cast<size_t>(object)];
  const QByteArray bytes = p.serial->readAll();
  if (bytes.isEmpty() || object < kOutputs) return;
  const int entry = p.number;
  if (onSerialData) onSerialData(entry, bytes);
  // The assembler is kept in the port because a serial read can end in the middle of a sentence;
  // the rest comes with a later read.
  p.lines.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
               [this, entry](const std::string& line) {
                 if (onSerialLine) onSerialLine(entry, line);
               });
}

// Outputs that are closed are skipped, so with none open the call still returns true. Blank lines
// count as sent.
bool CommPorts::WriteToOutputs(const std::string& line, int selector, std::string* error) {
  const std::string trimmed = logtext::TrimCopy(line);
  if (trimmed.empty()) return true;
  const QByteArray data = QByteArray::fromStdString(trimmed + "\r\n");
  for (int i = 0; i < kOutputs; ++i) {
    if (!(selector == 0 || selector == i + 1)) continue;
    QSerialPort* s = ports_[static_cast<size_t>(i)].serial;
    if (!s->isOpen()) continue;
    // Out at once, as the line is handed over, not at the next turn of the loop.
    const bool written = s->write(data) == data.size();
    if (written) s->flush();
    // The write only fills Qt's buffer, so an error from the flush shows up in error(). It is
    // cleared after reporting, or the next line would fail on it too.
    if (!written || s->error() != QSerialPort::NoError) {
      if (error) *error = s->errorString().toStdString();
      s->clearError();
      return false;
    }
  }
  return true;
}

// A serial error returns before the broadcast. Broadcast sends its text unchanged, so the line end
// is added here.
bool CommPorts::SendString(const std::string& line, int selector, std::string* error) {
  const std::string trimmed = logtext::TrimCopy(line);
  if (trimmed.empty()) return true;
  if (!WriteToOutputs(trimmed, selector, error)) return false;
  if (!settings_.chkBroadcastComm) return true;
  return Broadcast(trimmed + "\r\n", error);
}

// Address and port are read only while broadcasting is off; a changed setting takes effect after
// StopBroadcasting.
bool CommPorts::Broadcast(const std::string& datagram, std::string* error) {
  if (!broadcasting_) {
    // Bound once, so that the listener can tell our own datagrams by their port.
    if (sender_->state() != QAbstractSocket::BoundState && !sender_->bind(QHostAddress::AnyIPv4, 0)) {
      if (error) *error = sender_->errorString().toStdString();
      return false;
    }
    const QHostAddress to(QString::fromStdString(broadcastHost_));
    // QHostAddress takes numeric addresses only and looks up no names, so a host name ends here as
    // well.
    if (to.isNull()) {
      if (error) *error = "invalid broadcast address " + broadcastHost_;
      return false;
    }
    broadcastTo_ = to;
    broadcastPort_ = static_cast<quint16>(settings_.edtudp);
    broadcasting_ = true;
  }
  const QByteArray data = QByteArray::fromStdString(datagram);
  if (sender_->writeDatagram(data, broadcastTo_, broadcastPort_) != data.size()) {
    if (error) *error = sender_->errorString().toStdString();
    return false;
  }
  return true;
}

quint16 CommPorts::SenderPort() const { return sender_->localPort(); }

bool CommPorts::StartListening(int port, std::string* error) {
  // A listener that already runs is kept with its old port, whatever port is asked for. Call
  // StopListening first to change it.
  if (listener_) return true;
  auto* l = new QUdpSocket(owner_.get());
  // Sharing lets other programs on this machine listen on the same port.
  if (!l->bind(QHostAddress::AnyIPv4, static_cast<quint16>(port),
               QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
    if (error) *error = l->errorString().toStdString();
    delete l;
    return false;
  }
  QObject::connect(l, &QUdpSocket::readyRead, owner_.get(), [this] { ReadDatagrams(); });
  listener_ = l;
  return true;
}

void CommPorts::StopListening() {
  if (!listener_) return;
  listener_->close();
  delete listener_;
  listener_ = nullptr;
}

quint16 CommPorts::ListeningPort() const { return listener_ ? listener_->localPort() : 0; }

// Both tests are needed: another machine may send from the same port number, and other programs on
// this machine send from other ports.
bool CommPorts::IsOwnDatagram(const QHostAddress& from, quint16 port) const {
  if (sender_->state() != QAbstractSocket::BoundState || port != sender_->localPort()) return false;
  if (from.isLoopback()) return true;
  // A broadcast comes back with the address of one of this machine's interfaces. The tolerant
  // comparison also matches an IPv4 address written in its IPv6-mapped form.
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.isEqual(from, QHostAddress::TolerantConversion)) return true;
  return false;
}

void CommPorts::ReadDatagrams() {
  // listener_ is tested on each round because a callback may call StopListening, which deletes it.
  while (listener_ && listener_->hasPendingDatagrams()) {
    const QNetworkDatagram d = listener_->receiveDatagram();
    if (!d.isValid()) continue;
    if (IsOwnDatagram(d.senderAddress(), static_cast<quint16>(d.senderPort()))) continue;
    const QByteArray bytes = d.data();
    if (onDatagram) onDatagram(bytes);
    LineAssembler lines;
    auto sink = [this](const std::string& line) {
      if (onUdpLine) onUdpLine(line);
    };
    lines.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), sink);
    // A datagram is complete in itself, so a last line without a line end is passed on now and
    // never joined to the next datagram.
    lines.Flush(sink);
  }
}

}  // namespace hx
