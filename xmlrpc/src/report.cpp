/*
 * Formats log and error messages and hands them to handlers that callers can swap at run time.
 * When no handler is set, built-in ones print each message as a line to standard output or
 * standard error. Setting a handler swaps an atomic pointer and returns the one it replaces, and
 * setting nullptr brings back the built-in handler. Each report formats into a fixed buffer and
 * then passes the text to whichever handler the pointer holds at that moment.
 */
#include "kvt/xmlrpc/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace KvtXmlRpc {
namespace {

class StdoutLogHandler final : public XmlRpcLogHandler {
  public:
    void log(int, const char* text) override { std::printf("%s\n", text); }
};

class StderrErrorHandler final : public XmlRpcErrorHandler {
  public:
    void error(const char* text) override { std::fprintf(stderr, "%s\n", text); }
};

StdoutLogHandler g_defaultLog;
StderrErrorHandler g_defaultError;
// nullptr stands for the default handler. Atomic because calls on different
// sessions run on the callers' threads.
std::atomic<XmlRpcLogHandler*> g_logHandler{nullptr};
std::atomic<XmlRpcErrorHandler*> g_errorHandler{nullptr};

// A message formatted and cut to kMaxMessageLength characters.
class Message {
  public:
    Message(const char* format, std::va_list args) {
        // vsnprintf cuts longer output to fit the buffer and always ends it with a zero. A
        // negative result is a formatting error, and the message is then sent as empty text.
        if (std::vsnprintf(m_text, sizeof m_text, format, args) < 0) {
            m_text[0] = '\0';
        }
    }
    const char* text() const { return m_text; }

  private:
    char m_text[XmlRpcReport::kMaxMessageLength + 1];
};

}  // namespace

XmlRpcLogHandler* XmlRpcReport::setLogHandler(XmlRpcLogHandler* handler) noexcept {
    return g_logHandler.exchange(handler);
}

XmlRpcErrorHandler* XmlRpcReport::setErrorHandler(XmlRpcErrorHandler* handler) noexcept {
    return g_errorHandler.exchange(handler);
}

void XmlRpcReport::reportLog(int level, const char* format, ...) {
    // Messages above the verbosity are dropped before any formatting is done.
    if (format == nullptr || level > verbosity()) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    const Message message(format, args);
    va_end(args);
    // The handler is loaded after formatting, so a handler set during this call still receives the
    // message.
    XmlRpcLogHandler* handler = g_logHandler.load();
    (handler != nullptr ? handler : &g_defaultLog)->log(level, message.text());
}

void XmlRpcReport::reportError(const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    const Message message(format, args);
    va_end(args);
    XmlRpcErrorHandler* handler = g_errorHandler.load();
    (handler != nullptr ? handler : &g_defaultError)->error(message.text());
}

}  // namespace KvtXmlRpc
