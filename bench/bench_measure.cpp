// Runs one program as /usr/bin/time does and writes "seconds max_rss_kb
// exit_code" to a file: a small process of its own forks the program, so the
// peak resident set the kernel reports is the program's and not that of a
// large parent (a child started by posix_spawn or vfork shares its parent's
// memory until exec, and its peak starts from the parent's).
//   bench_measure RESULT_FILE PROGRAM [ARGS...]
#include <cstdio>
#include <ctime>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: bench_measure RESULT_FILE PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) {
        return 2;
    }
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return 2;
    }
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        return 2;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(out, "%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss, code, cpu);
    std::fclose(out);
    return 0;
}
