// Log and error reporting of the XML-RPC library through replaceable handlers.
#pragma once

#include <cstddef>

namespace KvtXmlRpc {

class XmlRpcLogHandler {
  public:
    virtual ~XmlRpcLogHandler() = default;
    virtual void log(int level, const char* text) = 0;
};

class XmlRpcErrorHandler {
  public:
    virtual ~XmlRpcErrorHandler() = default;
    virtual void error(const char* text) = 0;
};

class XmlRpcReport {
  public:
    // Messages are cut to this many characters.
    static constexpr std::size_t kMaxMessageLength = 1023;

    // Messages of a level above the verbosity are not passed on. The
    // verbosity is 0 and never changes, so only level-0 log lines get out.
    static int verbosity() noexcept { return 0; }

    // Handlers are process-wide and not owned. nullptr restores the default
    // (log lines to standard output, errors to standard error, each followed
    // by a line end). Each setter returns the handler set before it, nullptr
    // for the default.
    static XmlRpcLogHandler* setLogHandler(XmlRpcLogHandler* handler) noexcept;
    static XmlRpcErrorHandler* setErrorHandler(XmlRpcErrorHandler* handler) noexcept;

    static void reportLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

}  // namespace KvtXmlRpc
