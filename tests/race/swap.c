/* The other side of the confinement race: a Linux program, run outside Wine,
 * that exchanges two names again and again in one step (renameat2 with
 * RENAME_EXCHANGE), so the first name always exists and is, by turns, a
 * directory and a symbolic link to a directory outside the root. It runs
 * until it is sent SIGTERM or SIGINT, then prints how many exchanges it made.
 *
 *   zelfs_race_swap NAME OTHER
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

static volatile sig_atomic_t stopped = 0;

static void Stop(int signal_number) {
  (void)signal_number;
  stopped = 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s NAME OTHER\n", argv[0]);
    return 2;
  }
  struct sigaction action = {0};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGINT, &action, NULL);
  unsigned long long swaps = 0;
  while (!stopped) {
    if (syscall(SYS_renameat2, AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
      perror("renameat2");
      return 1;
    }
    ++swaps;
  }
  /* An even count leaves the names as they were given. */
  if (swaps % 2) syscall(SYS_renameat2, AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE);
  printf("%llu exchanges\n", swaps);
  return 0;
}
