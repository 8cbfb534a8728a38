// The dialog's geometry: dialog units become pixels as the platform converts
// them, and the built dialog keeps every control inside the dialog and its
// group box, whatever font it gets.
#include <gtest/gtest.h>
#include <QGroupBox>
#include <QTest>

#include "dialog_fixture.h"
#include "dialog_resource.h"
#include "dialog_units.h"

namespace fixwell::test {
namespace {

TEST(DialogUnitsTest, ConvertEdgeByEdgeWithRounding) {
    struct Case {
        DialogBaseUnits base;
        DialogRect rect;
        QRect expected;
    };
    const Case cases[] = {
        // The dialog font at its home: 6 x 13 pixels.
        {{6, 13}, {156, 403, 80, 16}, QRect(234, 655, 120, 26)},
        {{6, 13}, {14, 36, 372, 182}, QRect(21, 59, 558, 295)},
        // 7 x 17: halves round away from zero (3 * 7 / 4 = 5.25 -> 5, 5 * 7 / 4 = 8.75 -> 9).
        {{7, 17}, {3, 3, 2, 1}, QRect(5, 6, 4, 3)},
        {{7, 17}, {0, 0, 0, 0}, QRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialogRectToPixels(c.rect, c.base), c.expected)
            << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
    }
    EXPECT_EQ(dialogSizeToPixels(kDialogWidthDu, kDialogHeightDu, {6, 13}), QSize(600, 691));
}

class DialogLayoutTest : public DialogFixture {
  protected:
    void SetUp() override {
        openDialog([](const ActionPorts&) { return std::unique_ptr<ToolActions>(); });
    }
};

TEST_F(DialogLayoutTest, EveryControlLiesInsideTheDialogAndItsGroup) {
    const QRect client = dialog_->rect();
    QRect groups[4];
    const char* titles[4] = {kLocalGroup.title, kRemoteGroup.title, kInstallationGroup.title,
                             kLogGroup.title};
    for (int i = 0; i < 4; ++i) {
        for (const QGroupBox* group : dialog_->findChildren<QGroupBox*>()) {
            if (group->title() == QLatin1String(titles[i])) {
                groups[i] = group->geometry();
            }
        }
        ASSERT_FALSE(groups[i].isNull()) << titles[i];
        EXPECT_TRUE(client.contains(groups[i])) << titles[i];
    }
    struct Placement {
        const char* control;
        int group;  // index into groups; -1: none
    };
    const Placement placements[] = {{"searchButton", 0},   {"fixSelectedButton", 0}, {"preselectBox", 0},
                                    {"deviceList", 0},     {"fixRemoteButton", 1},   {"remoteNameEdit", 1},
                                    {"fixFilesButton", 2}, {"logList", 3},           {"closeButton", -1}};
    for (const Placement& p : placements) {
        const QWidget* widget = control<QWidget>(p.control);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(client.contains(widget->geometry())) << p.control;
        if (p.group >= 0) {
            EXPECT_TRUE(groups[p.group].contains(widget->geometry()))
                << p.control << " outside " << titles[p.group];
        }
    }
    // The dialog keeps its size from the dialog units of its font.
    EXPECT_EQ(dialog_->size(), dialogSizeToPixels(kDialogWidthDu, kDialogHeightDu,
                                                  dialogBaseUnits(QFontMetrics(dialog_->font()))));
    EXPECT_EQ(dialog_->windowTitle(), "Fixwell Rev 4");
}

}  // namespace
}  // namespace fixwell::test
