#include "platform/comm/network/network_backend.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "core/network_device.h"
#include "core/telnet_com_port.h"

namespace {

using telnet::ComPortCommand;

constexpr qint64 kSendRoom = qint64{64} * 1024;     // what the socket may hold before writes wait
constexpr qint64 kReadBuffer = qint64{256} * 1024;  // what the socket reads ahead of us
constexpr std::size_t kInputAhead =
    std::size_t{256} * 1024;  // decoded bytes kept ahead of the reader
constexpr std::size_t kCommands = static_cast<std::size_t>(ComPortCommand::PurgeData) + 1;

std::error_code SystemError(int value) { return {value, std::system_category()}; }

// A name that does not resolve names no machine: the system's "no such device or address", so
// whoever shows only the number shows the right text.
std::error_code LookupError(QHostInfo::HostInfoError error) {
  return SystemError(error == QHostInfo::HostNotFound ? ENXIO : EIO);
}

std::error_code SocketError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::RemoteHostClosedError: return SystemError(ECONNRESET);
    case QAbstractSocket::SocketTimeoutError: return SystemError(ETIMEDOUT);
    case QAbstractSocket::NetworkError: return SystemError(ENETDOWN);
    case QAbstractSocket::SocketResourceError: return SystemError(ENOBUFS);
    default: return SystemError(EIO);
  }
}

// A network that fails without a word (a cable pulled at the far end) ends the connection
// within about half a minute, idle or sending, instead of the system's hours: it is a hang-up.
void WatchForAFailingNetwork(int fd) {
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  const int idleSeconds = 15;
  const int intervalSeconds = 5;
  const int probes = 3;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
#if defined(TCP_USER_TIMEOUT)
  const unsigned unacknowledgedMs = 30000;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
#endif
}

std::size_t Index(ComPortCommand command) { return static_cast<std::size_t>(command); }

// The Com Port Control values of the line settings; nothing where the option has none.
std::optional<std::uint8_t> DatasizeValue(TVaDatabits bits) {
  switch (bits) {
    case db5: return 5;
    case db6: return 6;
    case db7: return 7;
    case db8: return 8;
    case db4: break;
  }
  return std::nullopt;
}

telnet::Parity ParityValue(TVaParity parity) {
  switch (parity) {
    case paOdd: return telnet::Parity::Odd;
    case paEven: return telnet::Parity::Even;
    case paMark: return telnet::Parity::Mark;
    case paSpace: return telnet::Parity::Space;
    case paNone: break;
  }
  return telnet::Parity::None;
}

telnet::Stopsize StopsizeValue(TVaStopbits bits) {
  switch (bits) {
    case sb15: return telnet::Stopsize::OneAndHalf;
    case sb2: return telnet::Stopsize::Two;
    case sb1: break;
  }
  return telnet::Stopsize::One;
}

std::string OneByte(std::uint8_t value) { return std::string(1, static_cast<char>(value)); }

class NetworkSerialBackend final : public SerialBackend {
public:
  NetworkSerialBackend() {
    readableTimer_.setSingleShot(true);
    writableTimer_.setSingleShot(true);
    QObject::connect(&readableTimer_, &QTimer::timeout, [this] { FireReadable(); });
    QObject::connect(&writableTimer_, &QTimer::timeout, [this] { FireWritable(); });
  }
  ~NetworkSerialBackend() override { Close(); }

  SerialFault Open(const std::string& device) override;
  bool IsOpen() const override { return socket_ != nullptr; }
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
  // Runs a local event loop without user input until done() holds or the deadline passes.
  bool Wait(const std::function<bool()>& done, const QDeadlineTimer& deadline);
  void Wake() {
    if (waitLoop_) waitLoop_->quit();
  }
  // A connected descriptor, or nothing and connectError_ says why.
  std::optional<int> Connect(const NetworkDevice& device, const QDeadlineTimer& deadline);
  SerialFault Negotiate(const QDeadlineTimer& deadline);
  // Moves what the socket holds into the input (all of it when force, else up to kInputAhead).
  void Pull(bool force = false);
  bool HasInput() const {
    return Unread() > 0 || gone_ || (socket_ && socket_->bytesAvailable() > 0);
  }
  void TakeAnswers(const telnet::Received& received);
  void Lost(const std::error_code& error);
  void Send(const std::string& bytes);
  // Sends commands and waits for an answer to each; the answers in order, none where it lacks.
  std::vector<std::optional<std::string>> Ask(
      const std::vector<std::pair<ComPortCommand, std::string>>& commands,
      const QDeadlineTimer& deadline);
  std::size_t Unread() const { return input_.size() - inputPos_; }
  bool Room() const { return socket_ && socket_->bytesToWrite() < kSendRoom; }
  void ScheduleReadable();
  void ScheduleWritable();
  void FireReadable();
  void FireWritable();

  NetworkProtocol protocol_ = NetworkProtocol::Rfc2217;  // from the name Open was given
  SerialWatchers watchers_;
  QTimer readableTimer_;
  QTimer writableTimer_;
  bool watchReadable_ = false;
  bool watchWritable_ = false;

  QTcpSocket* socket_ = nullptr;
  QEventLoop* waitLoop_ = nullptr;
  int waiting_ = 0;
  telnet::Client telnet_;
  std::string input_;  // decoded bytes from the far line
  std::size_t inputPos_ = 0;
  bool gone_ = false;
  std::error_code goneError_;
  std::error_code connectError_;  // why Connect found no connection

  // Answers awaited for each command, in the order the commands went out.
  std::array<std::size_t, kCommands> awaited_{};
  std::array<std::vector<std::string>, kCommands> answers_{};
  // A purge of the input waits for its answer and drops every byte that came before it.
  bool purgingInput_ = false;

  // What the server said the line runs with (its answers), to go back to after a refusal.
  std::array<std::optional<std::string>, kCommands> line_{};
  bool modemLines_ = false;
};

bool NetworkSerialBackend::Wait(const std::function<bool()>& done, const QDeadlineTimer& deadline) {
  ++waiting_;
  while (!done() && !deadline.hasExpired()) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 60000)));
    QEventLoop* const outer = waitLoop_;
    waitLoop_ = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waitLoop_ = outer;
  }
  --waiting_;
  const bool result = done();
  ScheduleReadable();
  ScheduleWritable();
  return result;
}

// The address's own connect, so a failure is the system's errno; the socket is watched for the
// end of the connect while the event loop runs.
std::optional<int> NetworkSerialBackend::Connect(const NetworkDevice& device,
                                                 const QDeadlineTimer& deadline) {
  QList<QHostAddress> addresses;
  if (QHostAddress literal; literal.setAddress(QString::fromStdString(device.host))) {
    addresses.append(literal);
  } else {
    std::optional<QHostInfo> found;
    QObject context;
    const int id = QHostInfo::lookupHost(QString::fromStdString(device.host), &context,
                                         [&](const QHostInfo& info) {
                                           found = info;
                                           Wake();
                                         });
    if (!Wait([&] { return found.has_value(); }, deadline)) {
      QHostInfo::abortHostLookup(id);
      connectError_ = SystemError(ETIMEDOUT);
      return std::nullopt;
    }
    if (found->error() != QHostInfo::NoError || found->addresses().isEmpty()) {
      connectError_ = LookupError(found->error());
      return std::nullopt;
    }
    addresses = found->addresses();
  }
  connectError_ = SystemError(ECONNREFUSED);
  for (const QHostAddress& address : addresses) {
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(device.port);
      const Q_IPV6ADDR bytes = address.toIPv6Address();
      std::copy(std::begin(bytes.c), std::end(bytes.c), in6->sin6_addr.s6_addr);
      in6->sin6_scope_id =
          address.scopeId().isEmpty() ? 0 : if_nametoindex(address.scopeId().toUtf8().constData());
      size = sizeof(sockaddr_in6);
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(device.port);
      in4->sin_addr.s_addr = htonl(address.toIPv4Address());
      size = sizeof(sockaddr_in);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      connectError_ = SystemError(errno);
      continue;
    }
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), size) != 0) error = errno;
    if (error == EINPROGRESS) {
      QSocketNotifier notifier(static_cast<qintptr>(fd), QSocketNotifier::Write);
      bool ended = false;
      QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        ended = true;
        Wake();
      });
      if (!Wait([&] { return ended; }, deadline)) {
        ::close(fd);
        connectError_ = SystemError(ETIMEDOUT);
        return std::nullopt;
      }
      socklen_t length = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    }
    if (error == 0) {
      WatchForAFailingNetwork(fd);
      return fd;
    }
    ::close(fd);
    connectError_ = SystemError(error);
    if (deadline.hasExpired()) break;
  }
  return std::nullopt;
}

SerialFault NetworkSerialBackend::Open(const std::string& device) {
  Close();
  const std::optional<NetworkDevice> parsed = ParseNetworkDevice(device);
  if (!parsed) return {SerialStep::NoSuchDevice, SystemError(EINVAL)};
  protocol_ = parsed->protocol;
  const QDeadlineTimer deadline(kConnectTimeoutMs);
  const std::optional<int> fd = Connect(*parsed, deadline);
  if (!fd) return {SerialStep::CantOpen, connectError_};

  socket_ = new QTcpSocket;
  if (!socket_->setSocketDescriptor(*fd)) {
    ::close(*fd);
    delete socket_;
    socket_ = nullptr;
    return {SerialStep::CantOpen, SystemError(EIO)};
  }
  socket_->setReadBufferSize(kReadBuffer);
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  QObject::connect(socket_, &QTcpSocket::readyRead, [this] {
    Pull();
    Wake();
    // straight on, as a descriptor's notifier would; the timer only repeats the call while
    // input is left
    FireReadable();
  });
  QObject::connect(socket_, &QTcpSocket::bytesWritten, [this] {
    ScheduleWritable();
    Wake();
  });
  QObject::connect(socket_, &QTcpSocket::errorOccurred,
                   [this](QAbstractSocket::SocketError error) { Lost(SocketError(error)); });
  QObject::connect(socket_, &QTcpSocket::disconnected, [this] { Lost(SystemError(ECONNRESET)); });
  telnet_ = telnet::Client();
  input_.clear();
  inputPos_ = 0;
  gone_ = false;
  goneError_ = {};
  awaited_ = {};
  answers_ = {};
  line_ = {};
  modemLines_ = false;
  purgingInput_ = false;
  if (!Telnet()) return {};
  if (const SerialFault fault = Negotiate(deadline)) {
    Close();
    return fault;
  }
  return {};
}

SerialFault NetworkSerialBackend::Negotiate(const QDeadlineTimer& deadline) {
  Send(telnet_.Start());
  const bool settled = Wait(
      [this] { return telnet_.ComPortAgreed() || telnet_.ComPortRefused() || gone_; }, deadline);
  if (gone_) return {SerialStep::CantOpen, goneError_};
  if (!settled) return {SerialStep::CantOpen, SystemError(ETIMEDOUT)};
  // a Telnet server without the Com Port Control Option cannot set the line
  if (telnet_.ComPortRefused()) return {SerialStep::CantOpen, SystemError(EPROTONOSUPPORT)};

  // The line as the server has it (value 0 asks), flow control off, and whether DTR can be read:
  // a server with modem lines answers on (8) or off (9).
  const std::string ask = OneByte(0);
  const auto answers =
      Ask({{ComPortCommand::SetBaudrate, std::string(4, '\0')},
           {ComPortCommand::SetDatasize, ask},
           {ComPortCommand::SetParity, ask},
           {ComPortCommand::SetStopsize, ask},
           {ComPortCommand::SetControl,
            OneByte(static_cast<std::uint8_t>(telnet::Control::NoFlowControl))},
           {ComPortCommand::SetControl,
            OneByte(static_cast<std::uint8_t>(telnet::Control::InboundNoFlowControl))},
           {ComPortCommand::SetControl, OneByte(7)}},
          deadline);
  if (gone_) return {SerialStep::CantOpen, goneError_};
  line_[Index(ComPortCommand::SetBaudrate)] = answers[0];
  line_[Index(ComPortCommand::SetDatasize)] = answers[1];
  line_[Index(ComPortCommand::SetParity)] = answers[2];
  line_[Index(ComPortCommand::SetStopsize)] = answers[3];
  modemLines_ = answers[6] && (*answers[6] == OneByte(8) || *answers[6] == OneByte(9));
  return {};
}

void NetworkSerialBackend::Send(const std::string& bytes) {
  if (!socket_ || bytes.empty()) return;
  socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket_->flush();
}

std::vector<std::optional<std::string>> NetworkSerialBackend::Ask(
    const std::vector<std::pair<ComPortCommand, std::string>>& commands,
    const QDeadlineTimer& deadline) {
  awaited_ = {};
  answers_ = {};
  for (const auto& [command, value] : commands) {
    ++awaited_[Index(command)];
    Send(telnet::Client::Command(command, value));
  }
  Wait(
      [this] {
        if (gone_ || !socket_) return true;
        for (std::size_t c = 0; c < kCommands; ++c)
          if (answers_[c].size() < awaited_[c]) return false;
        return true;
      },
      deadline);
  std::vector<std::optional<std::string>> result;
  std::array<std::size_t, kCommands> taken{};
  for (const auto& [command, value] : commands) {
    const std::size_t c = Index(command);
    if (taken[c] < answers_[c].size())
      result.emplace_back(answers_[c][taken[c]++]);
    else
      result.emplace_back(std::nullopt);
  }
  // an answer that comes after its time is no answer to a later command
  awaited_ = {};
  answers_ = {};
  return result;
}

void NetworkSerialBackend::TakeAnswers(const telnet::Received& received) {
  for (const telnet::ComPortAnswer& answer : received.answers) {
    const std::size_t c = Index(answer.command);
    if (answers_[c].size() < awaited_[c]) answers_[c].push_back(answer.value);
  }
}

void NetworkSerialBackend::Pull(bool force) {
  if (!socket_) return;
  while (socket_->bytesAvailable() > 0 && (force || waiting_ > 0 || Unread() < kInputAhead)) {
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
    if (!Telnet()) {
      input_.append(bytes);
      continue;
    }
    telnet::Received received;
    telnet_.Receive(bytes, received);
    Send(received.reply);
    std::string_view data = received.data;
    if (purgingInput_) {
      // bytes before the purge's answer left the server before it purged: they go too
      const auto purged = std::find_if(received.answers.begin(), received.answers.end(),
                                       [](const telnet::ComPortAnswer& answer) {
                                         return answer.command == ComPortCommand::PurgeData;
                                       });
      if (purged == received.answers.end()) {
        data = {};
      } else {
        data.remove_prefix(purged->dataBefore);
        purgingInput_ = false;
      }
    }
    TakeAnswers(received);
    input_.append(data);
  }
}

void NetworkSerialBackend::Lost(const std::error_code& error) {
  if (gone_ || !socket_) return;
  Pull(true);  // every byte that came before the end is still read
  gone_ = true;
  goneError_ = error;
  ScheduleReadable();
  ScheduleWritable();
  Wake();
}

SerialFault NetworkSerialBackend::ApplyLineSettings(const LineSettings& settings) {
  if (!socket_) return {SerialStep::WritingSettings, SystemError(EBADF)};
  if (!Telnet()) return {};  // the bytes pass as they are: no line to set
  if (gone_) return {SerialStep::WritingSettings, goneError_};
  const std::optional<std::uint8_t> datasize = DatasizeValue(settings.databits);
  if (!datasize) return {SerialStep::WritingSettings, SystemError(EINVAL)};
  const auto rate = static_cast<std::uint32_t>(BaudrateValue(settings.baudrate));
  const std::string rateBytes{static_cast<char>(rate >> 24), static_cast<char>(rate >> 16),
                              static_cast<char>(rate >> 8), static_cast<char>(rate)};
  const std::vector<std::pair<ComPortCommand, std::string>> wanted{
      {ComPortCommand::SetBaudrate, rateBytes},
      {ComPortCommand::SetDatasize, OneByte(*datasize)},
      {ComPortCommand::SetParity, OneByte(static_cast<std::uint8_t>(ParityValue(settings.parity)))},
      {ComPortCommand::SetStopsize,
       OneByte(static_cast<std::uint8_t>(StopsizeValue(settings.stopbits)))}};
  const auto answers = Ask(wanted, QDeadlineTimer(kAnswerTimeoutMs));
  bool taken = true;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    taken = taken && answers[i] && *answers[i] == wanted[i].second;
  if (taken) {
    for (const auto& [command, value] : wanted) line_[Index(command)] = value;
    return {};
  }
  if (gone_) return {SerialStep::WritingSettings, goneError_};
  // a value the server refused or changed: the line goes back to what it was
  std::vector<std::pair<ComPortCommand, std::string>> before;
  for (const auto& [command, value] : wanted)
    if (const auto& known = line_[Index(command)]) before.emplace_back(command, *known);
  if (!before.empty()) (void)Ask(before, QDeadlineTimer(kAnswerTimeoutMs));
  return {SerialStep::WritingSettings, SystemError(EINVAL)};
}

SerialFault NetworkSerialBackend::SetModemLine(ModemLine line, bool on, bool& noModemLines) {
  noModemLines = false;
  if (!socket_) return {SerialStep::ModemLine, SystemError(EBADF)};
  if (!Telnet()) return {};  // no modem lines travel with the bytes
  if (gone_) return {SerialStep::ModemLine, goneError_};
  if (!modemLines_) {
    noModemLines = true;
    return {SerialStep::ModemLine, SystemError(EOPNOTSUPP)};
  }
  const telnet::Control control = line == ModemLine::Dtr
                                      ? (on ? telnet::Control::DtrOn : telnet::Control::DtrOff)
                                      : (on ? telnet::Control::RtsOn : telnet::Control::RtsOff);
  const std::string value = OneByte(static_cast<std::uint8_t>(control));
  const auto answers = Ask({{ComPortCommand::SetControl, value}}, QDeadlineTimer(kAnswerTimeoutMs));
  if (gone_) return {SerialStep::ModemLine, goneError_};
  if (!answers[0] || *answers[0] != value) return {SerialStep::ModemLine, SystemError(EIO)};
  return {};
}

IoResult NetworkSerialBackend::ReadSome(char* buffer, std::size_t size) {
  if (!socket_) return {IoResult::Failed, 0, SystemError(EBADF)};
  Pull();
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
  if (!socket_) return {IoResult::Failed, 0, SystemError(EBADF)};
  if (gone_) return {IoResult::Gone, 0, goneError_};
  const qint64 room = kSendRoom - socket_->bytesToWrite();
  if (room <= 0) return {IoResult::NotReady, 0, {}};
  const std::size_t count = std::min(size, static_cast<std::size_t>(room));
  if (Telnet()) {
    std::string encoded;
    telnet_.EncodeData(std::string_view(data, count), encoded);
    Send(encoded);
  } else {
    socket_->write(data, static_cast<qint64>(count));
    socket_->flush();
  }
  return {IoResult::Moved, count, {}};
}

SerialError NetworkSerialBackend::WaitWritable(int timeoutMs, bool& ready) {
  ready = false;
  if (!socket_) return {SystemError(EBADF), false};
  const QDeadlineTimer deadline =
      timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
  for (;;) {
    if (gone_ || Room()) {
      ready = true;
      return {};
    }
    if (deadline.hasExpired()) return {};
    const qint64 left = deadline.remainingTime();
    socket_->waitForBytesWritten(left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, 1000)));
    if (!socket_) return {SystemError(EBADF), false};
  }
}

OutputState NetworkSerialBackend::OutputPending() {
  OutputState state;
  if (!socket_) {
    state.error = {SystemError(EBADF), false};
    return state;
  }
  if (gone_) return state;
  socket_->flush();
  std::size_t queued = static_cast<std::size_t>(socket_->bytesToWrite());
#if defined(SIOCOUTQ)
  // what the system holds until the server acknowledges it
  int unsent = 0;
  if (const qintptr fd = socket_->socketDescriptor();
      fd >= 0 && ::ioctl(static_cast<int>(fd), SIOCOUTQ, &unsent) == 0 && unsent > 0)
    queued += static_cast<std::size_t>(unsent);
#endif
  state.queued = queued;
  state.transmitterEmpty = queued == 0;
  return state;
}

SerialError NetworkSerialBackend::Purge(PurgeQueues queues) {
  if (!socket_) return {SystemError(EBADF), false};
  if (gone_) return {goneError_, true};
  const bool input = queues != PurgeQueues::Output;
  if (input) {
    input_.clear();
    inputPos_ = 0;
  }
  if (!Telnet()) {
    if (input) (void)socket_->readAll();
    return {};
  }
  const telnet::Purge which = queues == PurgeQueues::Input    ? telnet::Purge::Receive
                              : queues == PurgeQueues::Output ? telnet::Purge::Transmit
                                                              : telnet::Purge::Both;
  const std::string value = OneByte(static_cast<std::uint8_t>(which));
  if (!input) {
    Send(telnet::Client::Command(ComPortCommand::PurgeData, value));
    return {};
  }
  purgingInput_ = true;
  (void)Ask({{ComPortCommand::PurgeData, value}}, QDeadlineTimer(kAnswerTimeoutMs));
  purgingInput_ = false;
  if (gone_) return {goneError_, true};
  return {};
}

SerialFault NetworkSerialBackend::StartWatching() {
  if (!socket_) return {SerialStep::Watching, SystemError(EBADF)};
  if (gone_) return {SerialStep::Watching, goneError_};
  return {};
}

void NetworkSerialBackend::Close() {
  readableTimer_.stop();
  writableTimer_.stop();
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
  inputPos_ = 0;
  gone_ = false;
  Wake();
}

void NetworkSerialBackend::ScheduleReadable() {
  if (watchReadable_ && waiting_ == 0 && socket_ && HasInput() && !readableTimer_.isActive())
    readableTimer_.start(0);
}

void NetworkSerialBackend::ScheduleWritable() {
  if (watchWritable_ && waiting_ == 0 && socket_ && (gone_ || Room()) && !writableTimer_.isActive())
    writableTimer_.start(0);
}

// Watchers are level-triggered: called again while the condition holds and they are enabled.
void NetworkSerialBackend::FireReadable() {
  if (!watchReadable_ || waiting_ > 0 || !socket_ || !HasInput()) return;
  if (watchers_.readable) watchers_.readable();
  ScheduleReadable();
}

void NetworkSerialBackend::FireWritable() {
  if (!watchWritable_ || waiting_ > 0 || !socket_ || !(gone_ || Room())) return;
  if (watchers_.writable) watchers_.writable();
  ScheduleWritable();
}

}  // namespace

std::unique_ptr<SerialBackend> MakeNetworkSerialBackend() {
  return std::make_unique<NetworkSerialBackend>();
}
