#pragma once
// The kernel's termios2, declared here because <asm/termbits.h> clashes with <termios.h>. It
// carries the rate as a plain number (BOTHER), so rates outside the Bnnn table (14400, 56000,
// 128000, 256000) work; the others go in as their Bnnn constant.
#include <sys/ioctl.h>
#include <termios.h>

struct termios2 {
  tcflag_t c_iflag;
  tcflag_t c_oflag;
  tcflag_t c_cflag;
  tcflag_t c_lflag;
  cc_t c_line;
  cc_t c_cc[19];  // the kernel's NCCS, not glibc's
  speed_t c_ispeed;
  speed_t c_ospeed;
};

#ifndef BOTHER
#define BOTHER 0010000
#endif
#ifndef IBSHIFT
#define IBSHIFT 16
#endif
