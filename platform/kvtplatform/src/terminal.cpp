// Secret input without echo and the noted interrupt request.
#include "kvt/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

std::atomic<int> interruptSignal{0};

extern "C" void noteInterrupt(int signal) {
    int none = 0;
    // A second request while the first is handled: the user insists.
    if (!interruptSignal.compare_exchange_strong(none, signal)) _exit(128 + signal);
}

// Echo off for the lifetime of the object when the descriptor is a terminal.
class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (isatty(fd) != 1 || tcgetattr(fd, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = tcsetattr(fd, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) tcsetattr(fd_, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const noexcept { return active_; }

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace

extern "C" long kvt_terminal_read_secret(int fd, const char* prompt, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return -EINVAL;
    buffer[0] = '\0';
    EchoOff echo(fd);
    // The prompt only once nothing typed can be echoed any more.
    if (echo.active() && prompt != nullptr) {
        const size_t length = std::strlen(prompt);
        for (size_t written = 0; written < length;) {
            const ssize_t put = write(STDERR_FILENO, prompt + written, length - written);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            written += static_cast<size_t>(put);
        }
    }
    size_t length = 0;
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0) {
            const int error = errno;
            if (error == EINTR && interruptSignal.load() == 0) continue;
            kvt_secure_wipe(buffer, size);
            return -error;
        }
        if (got == 0) {
            if (!any) return -ENODATA;
            break;
        }
        any = true;
        if (c == '\n') break;
        if (length + 1 >= size) {
            // Read the rest of the line so it does not reach the next reader.
            kvt_secure_wipe(buffer, size);
            while (read(fd, &c, 1) == 1 && c != '\n') {
            }
            return -EMSGSIZE;
        }
        buffer[length++] = c;
    }
    if (length > 0 && buffer[length - 1] == '\r') --length;
    buffer[length] = '\0';
    return static_cast<long>(length);
}

extern "C" int kvt_interrupt_catch(void) {
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read learns of the request
    if (sigaction(SIGINT, &action, nullptr) != 0) return -errno;
    if (sigaction(SIGTERM, &action, nullptr) != 0) return -errno;
    return 0;
}

extern "C" int kvt_interrupt_requested(void) {
    return interruptSignal.load();
}

extern "C" void kvt_secure_wipe(void* data, size_t size) {
    if (data == nullptr) return;
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}
