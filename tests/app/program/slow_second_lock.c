// Preloaded into the program by tests: once the program has taken the lock in its data folder
// ("program.lock"), it says so on standard error and waits, before going on to its next lock,
// until the file named by QUILLOMAR_TEST_LOCK_GATE exists (two minutes at most); once per
// process. The moment between a program's two locks, which a second start at the same instant
// must not be able to fall into unharmed, then lasts as long as the test needs.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

int flock(int descriptor, int operation) {
    static int (*next)(int, int);
    static int paused;
    if (next == NULL) next = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    const int result = next(descriptor, operation);
    const char* gate = getenv("QUILLOMAR_TEST_LOCK_GATE");
    if (result != 0 || !(operation & LOCK_EX) || gate == NULL || paused) return result;

    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return result;
    target[length] = '\0';
    const char* name = strrchr(target, '/');
    if (name == NULL || strcmp(name, "/program.lock") != 0) return result;

    paused = 1;
    dprintf(2, "test: holding %s alone until %s exists\n", target, gate);
    for (int waited = 0; waited < 6000 && access(gate, F_OK) != 0; ++waited) {
        struct timespec step = {0, 20 * 1000000L};
        nanosleep(&step, NULL);
    }
    return result;
}
