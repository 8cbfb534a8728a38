// The firmware file dialog's filter finds the program image file whatever
// the case of its name, as it did on the PC the tool came from.
#include <gtest/gtest.h>
#include <QRegularExpression>

#include "firmware_file_dialog.h"

namespace fixwell::test {
namespace {

TEST(FirmwareFileDialogTest, FilterMatchesTheImageFileInAnyCaseAndNothingElse) {
    const QString filter = firmwareNameFilter();
    // The dialog takes the blank-separated patterns between the parentheses.
    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral("^KLB \\(([^ ]+)\\)$")).match(filter);
    ASSERT_TRUE(parts.hasMatch()) << filter.toStdString();
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(parts.captured(1)));
    struct Case {
        const char* name;
        bool shown;
    };
    for (const Case c : {Case{"Klc54prg.KLB", true}, Case{"klc54prg.klb", true}, Case{"KLC54PRG.Klb", true},
                         Case{"DADspDAB4k.klb", false}, Case{"Klc54prg.KLB.bak", false},
                         Case{"Klc54prgXKLB", false}, Case{"xKlc54prg.KLB", false}}) {
        EXPECT_EQ(match.match(QLatin1String(c.name)).hasMatch(), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace fixwell::test
