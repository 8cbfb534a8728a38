// Captures what the library reports while a test runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kvt/xmlrpc/report.h"

namespace KvtXmlRpc::testing {

// Installs itself as both log and error handler while it lives and restores the handlers found at
// construction when destroyed, so nested captures must end in reverse order; copying is deleted
// because the library holds this object's address.
class ReportCapture : public XmlRpcLogHandler, public XmlRpcErrorHandler {
  public:
    ReportCapture() {
        m_previousLog = XmlRpcReport::setLogHandler(this);
        m_previousError = XmlRpcReport::setErrorHandler(this);
    }
    ~ReportCapture() override {
        XmlRpcReport::setLogHandler(m_previousLog);
        XmlRpcReport::setErrorHandler(m_previousError);
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // Each call appends one already formatted message.
    void log(int level, const char* text) override { logs.emplace_back(level, text); }
    void error(const char* text) override { errors.emplace_back(text); }

    std::vector<std::pair<int, std::string>> logs;
    std::vector<std::string> errors;

  private:
    XmlRpcLogHandler* m_previousLog = nullptr;
    XmlRpcErrorHandler* m_previousError = nullptr;
};

}  // namespace KvtXmlRpc::testing
