/*
 * Tests XmlRpcReport's routing: log messages reach the log handler only at levels up to the
 * verbosity, which is 0 here, while errors always reach the error handler. Messages are formatted
 * printf-style and cut to 1023 characters, the default handlers print one line each to standard
 * output or standard error, and passing null restores a default. ReportCapture swaps in a
 * recording handler for each test's scope.
 */
#include <gtest/gtest.h>

#include "kvt/xmlrpc/report.h"
#include "report_capture.h"

namespace KvtXmlRpc {
namespace {

using KvtXmlRpc::testing::ReportCapture;

TEST(XmlRpcReport, OnlyLevelsUpToTheVerbosityArePassedOn) {
    ReportCapture capture;
    EXPECT_EQ(XmlRpcReport::verbosity(), 0);
    XmlRpcReport::reportLog(0, "shown %d", 1);
    XmlRpcReport::reportLog(1, "hidden");
    XmlRpcReport::reportLog(5, "response:\n%s", "hidden");
    ASSERT_EQ(capture.logs.size(), 1u);
    EXPECT_EQ(capture.logs[0], (std::pair<int, std::string>{0, "shown 1"}));
}

TEST(XmlRpcReport, ErrorsArePassedOnWhateverTheVerbosity) {
    ReportCapture capture;
    XmlRpcReport::reportError("Invalid Content-length specified (%d).", 0);
    EXPECT_EQ(capture.errors, std::vector<std::string>{"Invalid Content-length specified (0)."});
}

TEST(XmlRpcReport, MessagesAreCutTo1023Characters) {
    ReportCapture capture;
    const std::string longText(5000, 'x');
    XmlRpcReport::reportError("%s", longText.c_str());
    XmlRpcReport::reportLog(0, "%s", longText.c_str());
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0], std::string(1023, 'x'));
    ASSERT_EQ(capture.logs.size(), 1u);
    EXPECT_EQ(capture.logs[0].second, std::string(1023, 'x'));
}

TEST(XmlRpcReport, DefaultHandlersWriteLinesToStandardStreams) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    XmlRpcReport::reportLog(0, "log %s", "line");
    XmlRpcReport::reportError("error %s", "line");
    // Standard output is flushed so the buffered line is there when the capture is read.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "log line\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error line\n");
}

TEST(XmlRpcReport, SettingNullRestoresTheDefault) {
    ReportCapture capture;
    // The call returns the handler it replaces, here the capture.
    EXPECT_EQ(XmlRpcReport::setErrorHandler(nullptr), &capture);
    ::testing::internal::CaptureStderr();
    XmlRpcReport::reportError("to stderr");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
    EXPECT_TRUE(capture.errors.empty());
}

}  // namespace
}  // namespace KvtXmlRpc
