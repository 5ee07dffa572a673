#include "platform/comm/network/network_backend.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/network_device.h"
#include "core/telnet_com_port.h"
#include "core/telnet_session.h"
#include "platform/comm/network/network_socket.h"

namespace {

using telnet::SessionFault;

constexpr qint64 kSendRoom = qint64{64} * 1024;     // what may wait for the socket before writes do
constexpr qint64 kReadBuffer = qint64{256} * 1024;  // what the socket reads ahead of us
constexpr std::size_t kInputAhead =
    std::size_t{256} * 1024;  // decoded bytes kept ahead of the reader

std::error_code SocketError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return NetworkError(NetworkFault::Refused);
    case QAbstractSocket::HostNotFoundError: return NetworkError(NetworkFault::NoSuchHost);
    case QAbstractSocket::RemoteHostClosedError: return NetworkError(NetworkFault::Reset);
    case QAbstractSocket::SocketTimeoutError: return NetworkError(NetworkFault::TimedOut);
    case QAbstractSocket::NetworkError: return NetworkError(NetworkFault::Unreachable);
    case QAbstractSocket::SocketResourceError: return NetworkError(NetworkFault::NoBuffers);
    case QAbstractSocket::SocketAccessError: return NetworkError(NetworkFault::NoAccess);
    default: return NetworkError(NetworkFault::Failed);
  }
}

// Why this end dropped the server, in the words of the hang-up's box.
enum class PeerDrop {
  NotTaking = 1,    // the replies it did not take filled their bounded queue
  NotTakingInTime,  // a reply waited its time while the server took no byte
};

class PeerDropCategory final : public DroppedPeerCategory {
public:
  [[nodiscard]] const char* name() const noexcept override { return "peer dropped"; }
  [[nodiscard]] std::string message(int value) const override {
    switch (static_cast<PeerDrop>(value)) {
      case PeerDrop::NotTaking:
        return "the server takes no replies (" +
               std::to_string(telnet::Session::kQueueLimit >> 20) + " MB waiting)";
      case PeerDrop::NotTakingInTime:
        return "the server takes no replies (none taken in " +
               std::to_string(telnet::Session::kReplyTime.count()) + " s)";
    }
    return "the server was dropped";
  }
};

std::error_code PeerDropError(PeerDrop why) {
  static const PeerDropCategory category;
  return {static_cast<int>(why), category};
}

std::error_code FaultError(const SessionFault& fault) {
  switch (fault.kind) {
    case SessionFault::Kind::NoComPort: return NetworkError(NetworkFault::NoProtocol);
    case SessionFault::Kind::TimedOut: return NetworkError(NetworkFault::TimedOut);
    case SessionFault::Kind::LineRefused:
      return NetworkError(fault.noAnswer ? NetworkFault::TimedOut : NetworkFault::Invalid);
    case SessionFault::Kind::ModemRefused:
      return NetworkError(fault.noAnswer ? NetworkFault::TimedOut : NetworkFault::Failed);
    // while opening: the open's box says only that it failed, the tooltip the system's reason
    case SessionFault::Kind::NotTaking: return NetworkError(NetworkFault::NoBuffers);
    case SessionFault::Kind::NotTakingInTime: return NetworkError(NetworkFault::TimedOut);
  }
  return NetworkError(NetworkFault::Failed);
}

// Sends each byte at once, and ends a connection whose network failed without a word (a cable
// pulled at the far end) within about half a minute: it is a hang-up.
void TuneSocket(QTcpSocket& socket) {
  socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  WatchForAFailingNetwork(socket.socketDescriptor());
}

std::optional<telnet::LineValues> LineValuesOf(const LineSettings& settings) {
  telnet::LineValues values;
  values.baudrate = static_cast<std::uint32_t>(BaudrateValue(settings.baudrate));
  switch (settings.databits) {
    case db5: values.datasize = 5; break;
    case db6: values.datasize = 6; break;
    case db7: values.datasize = 7; break;
    case db8: values.datasize = 8; break;
    case db4: return std::nullopt;  // no Com Port Control value
  }
  switch (settings.parity) {
    case paOdd: values.parity = telnet::Parity::Odd; break;
    case paEven: values.parity = telnet::Parity::Even; break;
    case paMark: values.parity = telnet::Parity::Mark; break;
    case paSpace: values.parity = telnet::Parity::Space; break;
    case paNone: values.parity = telnet::Parity::None; break;
  }
  switch (settings.stopbits) {
    case sb15: values.stopsize = telnet::Stopsize::OneAndHalf; break;
    case sb2: values.stopsize = telnet::Stopsize::Two; break;
    case sb1: values.stopsize = telnet::Stopsize::One; break;
  }
  values.flow = telnet::FlowControlValue(settings.flow);
  return values;
}

telnet::SessionTime Now() { return telnet::SessionClock::now(); }

class NetworkSerialBackend final : public SerialBackend {
public:
  NetworkSerialBackend() {
    for (QTimer* timer :
         {&readableTimer_, &writableTimer_, &tickTimer_, &connectTimer_, &startTimer_})
      timer->setSingleShot(true);
    QObject::connect(&startTimer_, &QTimer::timeout, [this] {
      if (const std::function<void()> start = std::exchange(start_, nullptr)) start();
    });
    QObject::connect(&readableTimer_, &QTimer::timeout, [this] { FireReadable(); });
    QObject::connect(&writableTimer_, &QTimer::timeout, [this] { FireWritable(); });
    QObject::connect(&tickTimer_, &QTimer::timeout, [this] {
      session_.Tick(Now());
      FollowSession();
    });
    QObject::connect(&connectTimer_, &QTimer::timeout, [this] {
      EndOpen({SerialStep::CantOpen, NetworkError(NetworkFault::TimedOut)});
    });
  }
  ~NetworkSerialBackend() override { Close(); }

  // Opening needs the event loop: TVaComm calls StartOpen.
  SerialFault Open(const std::string&) override {
    return {SerialStep::CantOpen, NetworkError(NetworkFault::WouldBlock)};
  }
  bool OpensLater() const override { return true; }
  void StartOpen(const std::string& device, const LineSettings& line, bool dtr, bool rts,
                 std::function<void(const SerialFault&)> done) override;
  bool Settled() const override { return !Telnet() || session_.Settled(); }
  bool IsOpen() const override { return socket_ != nullptr && !done_; }
  SerialFault ApplyLineSettings(const LineSettings& settings) override;
  SerialFault SetModemLine(ModemLine line, bool on, bool& noModemLines) override;
  IoResult ReadSome(char* buffer, std::size_t size) override;
  IoResult WriteSome(const char* data, std::size_t size) override;
  SerialError WaitWritable(int timeoutMs, bool& ready) override;
  OutputState OutputPending() override;
  SerialError Purge(PurgeQueues queues) override;
  SerialFault StartWatching() override;
  void Close() override;

  void SetWatchers(SerialWatchers watchers) override { watchers_ = std::move(watchers); }
  void WatchReadable(bool on) override {
    watchReadable_ = on;
    ScheduleReadable();
  }
  void WatchWritable(bool on) override {
    watchWritable_ = on;
    ScheduleWritable();
  }

private:
  bool Telnet() const { return protocol_ == NetworkProtocol::Rfc2217; }
  void Connected();
  // The open's result, once; a failure closes the socket.
  void EndOpen(const SerialFault& fault);
  // Moves what the socket holds into the input (while opening all of it, else up to
  // kInputAhead), then acts on what the session made of it.
  void Pull();
  // Sends what the session has queued, as far as the socket has room.
  void SendQueued();
  // Acts on the session's state: the open's end, faults, the next deadline.
  void FollowSession();
  bool HasInput() const {
    return Unread() > 0 || gone_ || (socket_ && !done_ && socket_->bytesAvailable() > 0);
  }
  void Lost(const std::error_code& error);
  // Before a write: bytes the system holds that the socket has not been told of yet are read now.
  // The socket hears of them through the event loop, on some systems (Windows) only after the
  // write has gone out; read first, input that came before a write is reported before the write
  // is.
  void FetchUnnoticed();
  std::size_t Unread() const { return input_.size() - inputPos_; }
  qint64 Queued() const {
    return socket_->bytesToWrite() + static_cast<qint64>(session_.Outgoing().size());
  }
  bool Room() const { return socket_ && Queued() < kSendRoom; }
  void ScheduleReadable();
  void ScheduleWritable();
  void FireReadable();
  void FireWritable();

  NetworkProtocol protocol_ = NetworkProtocol::Rfc2217;  // from the name the open was given
  SerialWatchers watchers_;
  QTimer readableTimer_;
  QTimer writableTimer_;
  QTimer tickTimer_;     // the session's next deadline
  QTimer connectTimer_;  // the open's deadline, connect and negotiation together
  // The open's first step, from the event loop: the open's result never comes inside StartOpen,
  // even where the system refuses a connect at once (Windows, to a port of this machine where
  // nothing listens).
  QTimer startTimer_;
  std::function<void()> start_;
  bool watchReadable_ = false;
  bool watchWritable_ = false;

  QTcpSocket* socket_ = nullptr;
  std::function<void(const SerialFault&)> done_;  // set while opening
  telnet::Session session_;
  LineSettings line_;
  bool dtr_ = true;
  bool rts_ = false;
  telnet::SessionTime openDeadline_{};
  std::string input_;  // decoded bytes from the far line
  std::size_t inputPos_ = 0;
  bool gone_ = false;
  std::error_code goneError_;
  bool fetching_ = false;  // inside FetchUnnoticed: the socket's readyRead is for it
};

void NetworkSerialBackend::StartOpen(const std::string& device, const LineSettings& line, bool dtr,
                                     bool rts, std::function<void(const SerialFault&)> done) {
  Close();
  const std::optional<NetworkDevice> parsed = ParseNetworkDevice(device);
  SerialFault refusal;
  if (!parsed)
    refusal = {SerialStep::NoSuchDevice, NetworkError(NetworkFault::Invalid)};
  else if (!LineValuesOf(line))
    refusal = {SerialStep::WritingSettings, NetworkError(NetworkFault::Invalid)};
  // bytes alone carry no flow control: a raw connection can only refuse one
  else if (parsed->protocol != NetworkProtocol::Rfc2217 && line.flow != fcNone)
    refusal = {SerialStep::WritingSettings, NetworkError(NetworkFault::NotSupported)};
  if (refusal) {
    done_ = std::move(done);
    start_ = [this, refusal] { EndOpen(refusal); };
    startTimer_.start(0);
    return;
  }
  protocol_ = parsed->protocol;
  line_ = line;
  dtr_ = dtr;
  rts_ = rts;
  done_ = std::move(done);
  openDeadline_ = Now() + std::chrono::milliseconds(kConnectTimeoutMs);
  connectTimer_.start(kConnectTimeoutMs);
  input_.clear();
  inputPos_ = 0;
  gone_ = false;
  goneError_ = {};
  session_ = telnet::Session();

  socket_ = new QTcpSocket;
  socket_->setReadBufferSize(kReadBuffer);
  QObject::connect(socket_, &QTcpSocket::connected, [this] { Connected(); });
  QObject::connect(socket_, &QTcpSocket::readyRead, [this] {
    if (fetching_) return;  // FetchUnnoticed reads on
    Pull();
    // straight on, as a descriptor's notifier would; the timer only repeats the call while
    // input is left
    FireReadable();
  });
  QObject::connect(socket_, &QTcpSocket::bytesWritten, [this] {
    SendQueued();
    ScheduleWritable();
  });
  QObject::connect(socket_, &QTcpSocket::errorOccurred,
                   [this](QAbstractSocket::SocketError error) { Lost(SocketError(error)); });
  QObject::connect(socket_, &QTcpSocket::disconnected,
                   [this] { Lost(NetworkError(NetworkFault::Reset)); });
  // an address as it is; a name is looked up, every address it has tried in turn
  start_ = [this, host = QString::fromStdString(parsed->host), port = parsed->port] {
    QHostAddress address;
    if (address.setAddress(host))
      socket_->connectToHost(address, port);
    else
      socket_->connectToHost(host, port);
  };
  startTimer_.start(0);
}

void NetworkSerialBackend::Connected() {
  if (!socket_ || !done_) return;
  TuneSocket(*socket_);
  if (!Telnet()) {
    EndOpen({});
    return;
  }
  session_.Start(*LineValuesOf(line_), dtr_, rts_, openDeadline_);
  SendQueued();
  FollowSession();
}

void NetworkSerialBackend::EndOpen(const SerialFault& fault) {
  if (!done_) return;
  connectTimer_.stop();
  const std::function<void(const SerialFault&)> done = std::move(done_);
  done_ = nullptr;
  if (fault) Close();
  done(fault);  // may close, or open again
}

void NetworkSerialBackend::FollowSession() {
  if (!socket_ || !Telnet()) return;
  SendQueued();  // what the session queued meanwhile (a line put back after a refusal)
  const std::vector<SessionFault> faults = session_.TakeFaults();
  const auto dropped = std::find_if(faults.begin(), faults.end(), [](const SessionFault& fault) {
    return fault.kind == SessionFault::Kind::NotTaking ||
           fault.kind == SessionFault::Kind::NotTakingInTime;
  });
  if (dropped != faults.end() && !done_) {
    // as a server drops a client that does not read: what it sent so far is still read, and the
    // hang-up alone (one box) names the server; what it refused before says nothing more
    Lost(PeerDropError(dropped->kind == SessionFault::Kind::NotTaking ? PeerDrop::NotTaking
                                                                      : PeerDrop::NotTakingInTime));
    return;
  }
  for (const SessionFault& fault : faults) {
    if (done_) {
      const SerialStep step = fault.kind == SessionFault::Kind::LineRefused ||
                                      fault.kind == SessionFault::Kind::ModemRefused
                                  ? SerialStep::WritingSettings
                                  : SerialStep::CantOpen;
      EndOpen({step, FaultError(fault)});
      return;
    }
    const SerialStep step = fault.kind == SessionFault::Kind::ModemRefused
                                ? SerialStep::ModemLine
                                : SerialStep::WritingSettings;
    if (watchers_.failed) watchers_.failed({step, FaultError(fault)});
    if (!socket_ || gone_) return;
  }
  if (done_ && session_.IsOpen()) {
    EndOpen({});
    if (!socket_) return;
  }
  if (const auto next = session_.NextDeadline()) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - Now()).count();
    tickTimer_.start(static_cast<int>(std::clamp<long long>(ms, 0, 60000)));
  } else {
    tickTimer_.stop();
  }
}

void NetworkSerialBackend::SendQueued() {
  if (!socket_ || !Telnet() || gone_) return;
  while (!session_.Outgoing().empty() && socket_->bytesToWrite() < kSendRoom) {
    const std::string_view out = session_.Outgoing();
    const qint64 take =
        std::min<qint64>(static_cast<qint64>(out.size()), kSendRoom - socket_->bytesToWrite());
    const qint64 wrote = socket_->write(out.data(), take);
    if (wrote <= 0) break;
    session_.Sent(static_cast<std::size_t>(wrote), Now());
  }
  // to the system at once, as a local port's driver takes them, not when the event loop next runs
  socket_->flush();
}

void NetworkSerialBackend::Pull() {
  if (!socket_ || gone_) return;
  const telnet::SessionTime now = Now();
  while (socket_->bytesAvailable() > 0 && (done_ || Unread() < kInputAhead)) {
    const QByteArray raw = socket_->read(qint64{64} * 1024);
    if (raw.isEmpty()) break;
    const std::string_view bytes(raw.constData(), static_cast<std::size_t>(raw.size()));
    if (inputPos_ > 0 && inputPos_ == input_.size()) {
      input_.clear();
      inputPos_ = 0;
    } else if (inputPos_ >= kInputAhead) {
      input_.erase(0, inputPos_);
      inputPos_ = 0;
    }
    if (Telnet())
      session_.Receive(bytes, now, input_);
    else
      input_.append(bytes);
    if (Telnet() && session_.Failed()) break;
  }
  SendQueued();
  FollowSession();
}

void NetworkSerialBackend::Lost(const std::error_code& error) {
  if (gone_ || !socket_) return;
  if (done_) {
    EndOpen({SerialStep::CantOpen, error});
    return;
  }
  // every byte that came before the end is still read
  while (socket_->bytesAvailable() > 0) {
    const QByteArray raw = socket_->readAll();
    const std::string_view bytes(raw.constData(), static_cast<std::size_t>(raw.size()));
    if (Telnet())
      session_.Receive(bytes, Now(), input_);
    else
      input_.append(bytes);
  }
  gone_ = true;
  goneError_ = error;
  tickTimer_.stop();
  ScheduleReadable();
  ScheduleWritable();
}

SerialFault NetworkSerialBackend::ApplyLineSettings(const LineSettings& settings) {
  if (!IsOpen()) return {SerialStep::WritingSettings, NetworkError(NetworkFault::NotOpen)};
  // a connection that has ended has no line to set: its hang-up, reported next, is the one message
  if (gone_) return {};
  // the flow control is set by the open only
  if (settings.flow != line_.flow)
    return {SerialStep::WritingSettings, NetworkError(NetworkFault::NotSupported)};
  if (!Telnet()) return {};  // the bytes pass as they are: no line to set
  const std::optional<telnet::LineValues> values = LineValuesOf(settings);
  if (!values) return {SerialStep::WritingSettings, NetworkError(NetworkFault::Invalid)};
  session_.SetLine(*values, Now());
  SendQueued();
  FollowSession();
  return {};
}

SerialFault NetworkSerialBackend::SetModemLine(ModemLine line, bool on, bool& noModemLines) {
  noModemLines = false;
  if (!IsOpen()) return {SerialStep::ModemLine, NetworkError(NetworkFault::NotOpen)};
  // no modem lines travel with the bytes; after the end the hang-up is the one message
  if (!Telnet() || gone_) return {};
  const telnet::Control control = line == ModemLine::Dtr
                                      ? (on ? telnet::Control::DtrOn : telnet::Control::DtrOff)
                                      : (on ? telnet::Control::RtsOn : telnet::Control::RtsOff);
  if (!session_.SetModemLine(control, Now())) {
    noModemLines = true;
    return {SerialStep::ModemLine, NetworkError(NetworkFault::NotSupported)};
  }
  SendQueued();
  FollowSession();
  return {};
}

void NetworkSerialBackend::FetchUnnoticed() {
  if (!socket_ || gone_ || Unread() > 0 || socket_->bytesAvailable() > 0 ||
      UnreadBytes(socket_->socketDescriptor()) == 0)
    return;
  // the socket reads what the system holds at once: it is there, so nothing waits
  fetching_ = true;
  (void)socket_->waitForReadyRead(0);
  fetching_ = false;
  Pull();
  ScheduleReadable();
}

IoResult NetworkSerialBackend::ReadSome(char* buffer, std::size_t size) {
  if (!IsOpen()) return {IoResult::Failed, 0, NetworkError(NetworkFault::NotOpen)};
  Pull();
  if (!socket_) return {IoResult::Failed, 0, NetworkError(NetworkFault::NotOpen)};
  if (const std::size_t unread = Unread(); unread > 0) {
    const std::size_t count = std::min(unread, size);
    std::copy_n(input_.data() + inputPos_, count, buffer);
    inputPos_ += count;
    return {IoResult::Moved, count, {}};
  }
  if (gone_) return {IoResult::Gone, 0, goneError_};
  return {IoResult::NotReady, 0, {}};
}

IoResult NetworkSerialBackend::WriteSome(const char* data, std::size_t size) {
  if (!IsOpen()) return {IoResult::Failed, 0, NetworkError(NetworkFault::NotOpen)};
  if (gone_) return {IoResult::Gone, 0, goneError_};
  FetchUnnoticed();
  if (!socket_) return {IoResult::Failed, 0, NetworkError(NetworkFault::NotOpen)};
  if (gone_) return {IoResult::Gone, 0, goneError_};
  const qint64 room = kSendRoom - Queued();
  if (room <= 0) return {IoResult::NotReady, 0, {}};
  const std::size_t count = std::min(size, static_cast<std::size_t>(room));
  if (Telnet()) {
    session_.SendData(std::string_view(data, count));
    SendQueued();
  } else {
    socket_->write(data, static_cast<qint64>(count));
    socket_->flush();
  }
  return {IoResult::Moved, count, {}};
}

// Room comes when the system takes bytes: the socket's queue is handed on as the descriptor
// takes it. A connection that lives is never timed out here: the caller's time runs out instead.
SerialError NetworkSerialBackend::WaitWritable(int timeoutMs, bool& ready) {
  ready = false;
  if (!IsOpen()) return {NetworkError(NetworkFault::NotOpen), false};
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    socket_->flush();
    if (!socket_) return {NetworkError(NetworkFault::NotOpen), false};
    SendQueued();
    if (gone_ || Room()) {
      ready = true;
      return {};
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (timeoutMs >= 0 && left <= 0) return {};
    PollWritable(socket_->socketDescriptor(),
                 timeoutMs < 0 ? 1000 : static_cast<int>(std::min<long long>(left, 1000)));
  }
}

OutputState NetworkSerialBackend::OutputPending() {
  OutputState state;
  if (!IsOpen()) {
    state.error = {NetworkError(NetworkFault::NotOpen), false};
    return state;
  }
  if (gone_) return state;
  // and what the system holds until the server acknowledges it
  const std::size_t queued =
      static_cast<std::size_t>(Queued()) + UnacknowledgedBytes(socket_->socketDescriptor());
  state.queued = queued;
  state.transmitterEmpty = queued == 0;
  return state;
}

SerialError NetworkSerialBackend::Purge(PurgeQueues queues) {
  if (!IsOpen()) return {NetworkError(NetworkFault::NotOpen), false};
  if (gone_) return {goneError_, true};
  const bool input = queues != PurgeQueues::Output;
  const bool output = queues != PurgeQueues::Input;
  if (input) {
    input_.clear();
    inputPos_ = 0;
  }
  if (!Telnet()) {
    if (input) (void)socket_->read(kReadBuffer);
    return {};
  }
  // bytes that came before the server's answer left it before it purged: they go too
  if (input) session_.PurgeInput(Now());
  if (output) session_.PurgeOutput();
  SendQueued();
  FollowSession();
  return {};
}

SerialFault NetworkSerialBackend::StartWatching() {
  if (!IsOpen()) return {SerialStep::Watching, NetworkError(NetworkFault::NotOpen)};
  if (gone_) return {SerialStep::Watching, goneError_};
  return {};
}

void NetworkSerialBackend::Close() {
  readableTimer_.stop();
  writableTimer_.stop();
  tickTimer_.stop();
  connectTimer_.stop();
  startTimer_.stop();
  start_ = nullptr;
  done_ = nullptr;
  if (!socket_) return;
  QTcpSocket* const socket = socket_;
  socket_ = nullptr;
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  // what the system has taken still goes out after the close; the socket object goes later, as
  // this may run inside one of its signals
  socket->flush();
  socket->abort();
  socket->deleteLater();
  input_.clear();
  input_.shrink_to_fit();
  inputPos_ = 0;
  session_ = telnet::Session();
  gone_ = false;
}

void NetworkSerialBackend::ScheduleReadable() {
  if (watchReadable_ && IsOpen() && HasInput() && !readableTimer_.isActive())
    readableTimer_.start(0);
}

void NetworkSerialBackend::ScheduleWritable() {
  if (watchWritable_ && IsOpen() && (gone_ || Room()) && !writableTimer_.isActive())
    writableTimer_.start(0);
}

// Watchers are level-triggered: called again while the condition holds and they are enabled.
void NetworkSerialBackend::FireReadable() {
  if (!watchReadable_ || !IsOpen() || !HasInput()) return;
  if (watchers_.readable) watchers_.readable();
  ScheduleReadable();
}

void NetworkSerialBackend::FireWritable() {
  if (!watchWritable_ || !IsOpen() || !(gone_ || Room())) return;
  if (watchers_.writable) watchers_.writable();
  ScheduleWritable();
}

}  // namespace

std::unique_ptr<SerialBackend> MakeNetworkSerialBackend() {
  return std::make_unique<NetworkSerialBackend>();
}
