#pragma once
// A pseudo-terminal pair for tests and benchmarks: the component opens SlavePath(), the test plays
// the peer on the master side.
#include <string>
#include <string_view>

class PtyPair {
public:
  PtyPair();  // aborts the test binary when no pty can be made
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }
  // A slave descriptor held by the pair itself: its line state is the one the component set.
  int SlaveFd() const { return slaveKeep_; }
  // Writes all of data to the master side (blocking).
  void PeerWrite(std::string_view data);
  // Reads from the master side until count bytes have come or timeoutMs passed.
  std::string PeerRead(std::size_t count, int timeoutMs = 2000);
  // Waits until the slave's input queue holds at least count bytes (written bytes reach it a
  // moment later, through the kernel's worker); false after timeoutMs.
  bool WaitSlaveInput(std::size_t count, int timeoutMs = 2000);
  // Closes the master side: the slave side sees a hang-up.
  void HangUpPeer();

private:
  int master_ = -1;
  int slaveKeep_ = -1;  // held open so the slave's settings survive between opens
  std::string slavePath_;
};
