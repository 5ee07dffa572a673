/*
 * Takes a connection from Telnet negotiation to an open remote port and then changes the line on
 * request. The stages are negotiating, asking what the server has, setting up, and open. Requests
 * go out in groups: Ask queues and records one, Answered or a Tick past its deadline marks it
 * done, and GroupDone acts once the whole group is, which leads to the next stage. Bytes to send
 * wait in out_ until Sent reports how many were taken. No clock is read here, so the caller must
 * pass the time and call Tick by NextDeadline.
 */
#include "core/telnet_session.h"

#include <algorithm>

namespace telnet {

namespace {

std::string OneByte(std::uint8_t value) { return std::string(1, static_cast<char>(value)); }

std::string RateBytes(std::uint32_t rate) {
  return {static_cast<char>(rate >> 24), static_cast<char>(rate >> 16),
          static_cast<char>(rate >> 8), static_cast<char>(rate)};
}

std::size_t Index(ComPortCommand command) { return static_cast<std::size_t>(command); }

bool IsLineCommand(ComPortCommand command) {
  return command == ComPortCommand::SetBaudrate || command == ComPortCommand::SetDatasize ||
         command == ComPortCommand::SetParity || command == ComPortCommand::SetStopsize;
}

}  // namespace

void Session::Start(const LineValues& line, bool dtr, bool rts, SessionTime deadline) {
  *this = Session();
  wantedLine_ = line;
  dtr_ = dtr;
  rts_ = rts;
  phase_ = Phase::Negotiating;
  openDeadline_ = deadline;
  Queue(client_.Start());
}

void Session::Queue(std::string_view bytes) {
  if (bytes.empty() || phase_ == Phase::Failed) return;
  // All or nothing, so that half a command is never queued. Only bytes not yet sent count against
  // the limit. Going over it ends the session, which is why Ask and Receive look at phase_ after
  // queueing.
  if (Outgoing().size() + bytes.size() > kQueueLimit) {
    Fail({SessionFault::Kind::NotTaking});
    return;
  }
  out_.append(bytes);
}

void Session::Sent(std::size_t count, SessionTime now) {
  count = std::min(count, Outgoing().size());
  // taken_ and replyEnd_ are on the same running count. With 100 bytes taken and 20 waiting after
  // a reply, replyEnd_ is 120: taking 15 renews the deadline, 5 more clear it.
  taken_ += count;
  // a server that takes bytes is reading: the replies get their time again, until the last is gone
  if (replyDeadline_ && count > 0) {
    if (taken_ >= replyEnd_)
      replyDeadline_.reset();
    else
      replyDeadline_ = now + kReplyTime;
  }
  outPos_ += count;
  if (outPos_ == out_.size()) {
    out_.clear();
    outPos_ = 0;
  } else if (outPos_ >= std::size_t{64} * 1024 && outPos_ * 2 >= out_.size()) {
    // Erasing moves the rest of the buffer, so it waits until at least 64 KiB are sent and they
    // make up half of it; until then only outPos_ moves.
    out_.erase(0, outPos_);
    outPos_ = 0;
  }
}

void Session::SendData(std::string_view bytes) {
  if (!IsOpen()) return;
  client_.EncodeData(bytes, out_);
}

void Session::Fail(SessionFault fault) {
  if (phase_ == Phase::Failed) return;
  faults_.push_back(fault);
  // While opening any fault is final; after that only the two for a server that stops taking bytes
  // are, and a refused value leaves the session running. The fault stays in faults_ for
  // TakeFaults, the pending work is dropped.
  if (Opening() || fault.kind == SessionFault::Kind::NotTaking ||
      fault.kind == SessionFault::Kind::NotTakingInTime) {
    phase_ = Phase::Failed;
    requests_.clear();
    purgeGroup_ = 0;
    out_.clear();
    outPos_ = 0;
    replyDeadline_.reset();
  }
}

std::vector<SessionFault> Session::TakeFaults() {
  std::vector<SessionFault> faults;
  faults.swap(faults_);
  return faults;
}

void Session::Ask(ComPortCommand command, std::string value, Purpose purpose, unsigned group,
                  SessionTime now) {
  SessionTime deadline = now + kAnswerTime;
  if (Opening()) deadline = std::min(deadline, openDeadline_);
  Queue(Client::Command(command, value));
  // Fail has just emptied requests_; adding one now would leave it behind in a failed session.
  if (phase_ == Phase::Failed) return;
  requests_.push_back({command, std::move(value), purpose, group, deadline, std::nullopt, false});
}

void Session::Receive(std::string_view bytes, SessionTime now, std::string& data) {
  if (phase_ == Phase::Idle || phase_ == Phase::Failed) return;
  Received got;
  client_.Receive(bytes, got);
  Queue(got.reply);
  if (!got.reply.empty() && phase_ != Phase::Failed) {
    // The reply is last in the queue at this point, so this marks its end. A deadline already
    // running is kept: more negotiation from the server gains it no time, only taking bytes does.
    replyEnd_ = taken_ + Outgoing().size();
    if (!replyDeadline_) replyDeadline_ = now + kReplyTime;
  }
  if (phase_ == Phase::Negotiating) {
    if (client_.ComPortAgreed())
      AfterNegotiation(now);
    else if (client_.ComPortRefused())
      Fail({SessionFault::Kind::NoComPort});
  }
  // data goes to the reader only while open and no purge of the input awaits its answer: bytes
  // before that answer left the server before it purged
  std::size_t from = 0;
  // Each stretch of data is judged by the state when its turn comes, because Answered may end a
  // purge in between. With 10 bytes and a purge answer after 4, the first 4 are dropped and the
  // other 6 delivered.
  auto emit = [&](std::size_t to) {
    if (IsOpen() && purgeGroup_ == 0) data.append(got.data, from, to - from);
    from = to;
  };
  for (const ComPortAnswer& answer : got.answers) {
    emit(std::min(answer.dataBefore, got.data.size()));
    Answered(answer, now);
  }
  emit(got.data.size());
}

void Session::AfterNegotiation(SessionTime now) {
  phase_ = Phase::Asking;
  // One group, so SetUpPort waits until each question is answered or past its deadline. A missing
  // answer is no fault in itself.
  const unsigned group = nextGroup_++;
  // the line as the server has it (0 asks), flow control off, and whether DTR can be read: a
  // server with modem lines answers on (8) or off (9)
  const std::string ask = OneByte(0);
  Ask(ComPortCommand::SetBaudrate, std::string(4, '\0'), Purpose::Ask, group, now);
  Ask(ComPortCommand::SetDatasize, ask, Purpose::Ask, group, now);
  Ask(ComPortCommand::SetParity, ask, Purpose::Ask, group, now);
  Ask(ComPortCommand::SetStopsize, ask, Purpose::Ask, group, now);
  // a flow control that was asked for is set with the line, and its answer checked
  if (wantedLine_.flow == Control::NoFlowControl) {
    Ask(ComPortCommand::SetControl, OneByte(static_cast<std::uint8_t>(Control::NoFlowControl)),
        Purpose::Ask, group, now);
    Ask(ComPortCommand::SetControl,
        OneByte(static_cast<std::uint8_t>(Control::InboundNoFlowControl)), Purpose::Ask, group,
        now);
  }
  Ask(ComPortCommand::SetControl, OneByte(7), Purpose::Ask, group, now);
}

void Session::SetUpPort(SessionTime now) {
  phase_ = Phase::SettingUp;
  const unsigned group = nextGroup_++;
  Ask(ComPortCommand::SetBaudrate, RateBytes(wantedLine_.baudrate), Purpose::SetUp, group, now);
  Ask(ComPortCommand::SetDatasize, OneByte(wantedLine_.datasize), Purpose::SetUp, group, now);
  Ask(ComPortCommand::SetParity, OneByte(static_cast<std::uint8_t>(wantedLine_.parity)),
      Purpose::SetUp, group, now);
  Ask(ComPortCommand::SetStopsize, OneByte(static_cast<std::uint8_t>(wantedLine_.stopsize)),
      Purpose::SetUp, group, now);
  if (wantedLine_.flow != Control::NoFlowControl)
    Ask(ComPortCommand::SetControl, OneByte(static_cast<std::uint8_t>(wantedLine_.flow)),
        Purpose::SetUp, group, now);
  // Without a usable answer to the DTR query both lines are left alone, since a set-up request
  // that goes unanswered counts as refused and ends the opening.
  if (modemLines_) {
    Ask(ComPortCommand::SetControl,
        OneByte(static_cast<std::uint8_t>(dtr_ ? Control::DtrOn : Control::DtrOff)), Purpose::SetUp,
        group, now);
    if (wantedLine_.flow != Control::HardwareFlowControl)
      Ask(ComPortCommand::SetControl,
          OneByte(static_cast<std::uint8_t>(rts_ ? Control::RtsOn : Control::RtsOff)),
          Purpose::SetUp, group, now);
  }
  purgeGroup_ = group;
  Ask(ComPortCommand::PurgeData, OneByte(static_cast<std::uint8_t>(Purge::Both)), Purpose::SetUp,
      group, now);
}

void Session::Answered(const ComPortAnswer& answer, SessionTime now) {
  // an answer belongs to the oldest request of its command that has none
  const auto request = std::find_if(requests_.begin(), requests_.end(), [&](const Request& r) {
    return !r.done && r.command == answer.command;
  });
  if (request == requests_.end()) return;  // unasked, or after its time
  request->answer = answer.value;
  request->done = true;
  const unsigned group = request->group;
  if (std::all_of(requests_.begin(), requests_.end(),
                  [&](const Request& r) { return r.group != group || r.done; }))
    GroupDone(group, now);
}

void Session::Tick(SessionTime now) {
  if (Opening() && now >= openDeadline_) {
    Fail({SessionFault::Kind::TimedOut});
    return;
  }
  if (replyDeadline_ && now >= *replyDeadline_) {
    Fail({SessionFault::Kind::NotTakingInTime});
    return;
  }
  // Collected first, because GroupDone erases from requests_ and may add to it, which would break
  // a loop over it.
  std::vector<unsigned> groups;
  for (Request& request : requests_) {
    // Done without an answer: for a value that had to be confirmed, GroupDone takes this as
    // refused, with noAnswer set.
    if (!request.done && request.deadline <= now) request.done = true;
    if (std::find(groups.begin(), groups.end(), request.group) == groups.end())
      groups.push_back(request.group);
  }
  for (const unsigned group : groups) {
    if (phase_ == Phase::Failed) return;
    if (std::all_of(requests_.begin(), requests_.end(),
                    [&](const Request& r) { return r.group != group || r.done; }))
      GroupDone(group, now);
  }
}

std::optional<SessionTime> Session::NextDeadline() const {
  std::optional<SessionTime> next;
  if (Opening()) next = openDeadline_;
  if (replyDeadline_ && (!next || *replyDeadline_ < *next)) next = replyDeadline_;
  for (const Request& request : requests_)
    if (!request.done && (!next || request.deadline < *next)) next = request.deadline;
  return next;
}

void Session::GroupDone(unsigned group, SessionTime now) {
  // The group leaves requests_ before anything else, as the cases below may Ask and so add to it.
  std::vector<Request> done;
  for (auto it = requests_.begin(); it != requests_.end();) {
    if (it->group == group) {
      done.push_back(std::move(*it));
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
  if (done.empty()) return;
  if (group == purgeGroup_) purgeGroup_ = 0;
  bool refused = false;
  bool noAnswer = false;
  for (const Request& request : done) {
    // The answer to a question is expected to differ from what was sent, and a purge need not be
    // confirmed, so neither can count as refused.
    if (request.purpose == Purpose::Ask || request.command == ComPortCommand::PurgeData) continue;
    if (!request.answer) noAnswer = true;
    // The answer must repeat the value byte for byte: 9600 asked and 115200 answered is a refusal.
    // No answer sets both flags.
    if (!request.answer || *request.answer != request.value) refused = true;
  }
  switch (done.front().purpose) {
    case Purpose::Ask:
      for (const Request& request : done) {
        if (IsLineCommand(request.command)) line_[Index(request.command)] = request.answer;
        if (request.command == ComPortCommand::SetControl && request.value == OneByte(7))
          modemLines_ =
              request.answer && (*request.answer == OneByte(8) || *request.answer == OneByte(9));
      }
      SetUpPort(now);
      break;
    case Purpose::SetUp:
      if (refused) {
        Fail({SessionFault::Kind::LineRefused, noAnswer});
        break;
      }
      for (const Request& request : done)
        if (IsLineCommand(request.command)) line_[Index(request.command)] = request.value;
      phase_ = Phase::Open;
      break;
    case Purpose::Line: {
      if (!refused) {
        for (const Request& request : done) line_[Index(request.command)] = request.value;
        break;
      }
      faults_.push_back({SessionFault::Kind::LineRefused, noAnswer});
      // a value the server refused or changed: the line goes back to what it was
      const unsigned restore = nextGroup_++;
      // All values of the group go back, also those the server accepted, so the line is one
      // consistent set again. The outcome of a Restore is not checked, so a second refusal does
      // not set off another round.
      for (const Request& request : done)
        if (const auto& known = line_[Index(request.command)])
          Ask(request.command, *known, Purpose::Restore, restore, now);
      break;
    }
    case Purpose::Modem:
      if (refused) faults_.push_back({SessionFault::Kind::ModemRefused, noAnswer});
      break;
    case Purpose::Purge:
    case Purpose::Restore: break;
  }
}

void Session::SetLine(const LineValues& line, SessionTime now) {
  if (!IsOpen()) return;
  // One group, so one refused value takes the other three back with it.
  const unsigned group = nextGroup_++;
  Ask(ComPortCommand::SetBaudrate, RateBytes(line.baudrate), Purpose::Line, group, now);
  Ask(ComPortCommand::SetDatasize, OneByte(line.datasize), Purpose::Line, group, now);
  Ask(ComPortCommand::SetParity, OneByte(static_cast<std::uint8_t>(line.parity)), Purpose::Line,
      group, now);
  Ask(ComPortCommand::SetStopsize, OneByte(static_cast<std::uint8_t>(line.stopsize)), Purpose::Line,
      group, now);
}

// False means nothing was sent: the port is not open, or the server did not answer the DTR query
// with on or off. True means only that it was asked; a refusal shows up later in TakeFaults.
bool Session::SetModemLine(Control control, SessionTime now) {
  if (!IsOpen() || !modemLines_) return false;
  Ask(ComPortCommand::SetControl, OneByte(static_cast<std::uint8_t>(control)), Purpose::Modem,
      nextGroup_++, now);
  return true;
}

void Session::PurgeInput(SessionTime now) {
  if (!IsOpen()) return;
  // From here Receive drops incoming data until this group is done, by answer or by deadline. A
  // second purge takes over purgeGroup_, so the answer to the first does not let data through yet.
  purgeGroup_ = nextGroup_++;
  Ask(ComPortCommand::PurgeData, OneByte(static_cast<std::uint8_t>(Purge::Receive)), Purpose::Purge,
      purgeGroup_, now);
}

void Session::PurgeOutput() {
  if (!IsOpen()) return;
  // No request is recorded, so nothing waits for an answer. The command goes behind data already
  // in out_, which the server therefore gets first.
  Queue(Client::Command(ComPortCommand::PurgeData,
                        OneByte(static_cast<std::uint8_t>(Purge::Transmit))));
}

}  // namespace telnet
