// Sideways blocks and pages: the frames wrapped around deferred output, when
// they are sent, and the page-mode controls an application uses.
#include <gtest/gtest.h>

#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/output_mode.h"
#include "svcobj/printer/page_mode.h"
#include "svcobj/printer/rotation.h"
#include "svcobj/escpos/tests/test_bytes.h"

namespace {

// Tests how receipt-station sideways rotation and page mode turn deferred text in a pending EscCmd
// buffer into framed page-mode output. The Sideways fixture drives RotatePrintCommands through a
// shared outputMode, RotationState and sendNow flag. PrintDeferred imitates a deferred print call.
// The Page fixture drives PageModePrintCommands with a second buffer and the stored control, then
// reads back which buffer the caller should send. Expected bytes are built with the same Cmd
// builders through Ops and compared as hex, with a few raw byte prefixes checked directly.
constexpr int kCharacterSet = 0;

// What a deferred print call leaves in the pending buffer.
void PrintDeferred(Cmd& pending, RotationState& state, const std::string& text) {
    // Both steps are needed: the text goes to the buffer, and its length goes to the state, which
    // later sizes the sideways frame.
    pending.Append(text.data(), static_cast<int>(text.size()));
    NoteDeferredText(state, static_cast<int>(text.size()));
}

struct Sideways : ::testing::Test {
    EscCmd pending;
    int outputMode = 0;
    RotationState state;
    bool sendNow = false;

    // Always targets the receipt station with character set 0; the station check is tested by
    // calling RotatePrintCommands directly.
    int Rotate(long rotation) {
        return RotatePrintCommands(pending, outputMode, state, PTR_S_RECEIPT, rotation, kCharacterSet, sendNow);
    }
};

// Expected prologue before the rotated text: page mode, a 512-wide area of the given height, the
// direction, character set selections and a 21-dot feed.
std::string SidewaysFrame(int height, int direction) {
    return Ops([&](Cmd& c) {
        c.SelectPageMode();
        c.SetPrintArea(0, 0, 512, height);
        c.SetPrintDirection(direction);
        c.SelectCharacterMode(kCharacterSet);
        c.SelectCodeTable(kCharacterSet);
        c.FeedDots(21);
    });
}

TEST_F(Sideways, RightTurnedBlockIsFramedForItsLongestLineWhenRotationEnds) {
    ASSERT_EQ(Rotate(PTR_RP_RIGHT90), OPOS_SUCCESS);
    EXPECT_TRUE(OutputDeferred(outputMode));
    PrintDeferred(pending, state, std::string(10, 'a'));
    PrintDeferred(pending, state, std::string(30, 'b'));
    // Returning to normal closes the block: the frame is sized for the 30-character line, sendNow
    // is set and deferral ends.
    ASSERT_EQ(Rotate(PTR_RP_NORMAL), OPOS_SUCCESS);
    EXPECT_TRUE(sendNow);
    EXPECT_FALSE(OutputDeferred(outputMode));
    const std::string text = HexOf(reinterpret_cast<const std::uint8_t*>((std::string(10, 'a') + std::string(30, 'b')).data()), 40);
    // 744 fits the area values tested below, 504 up to 20 characters plus 24 for each extra one:
    // 504 + 10 × 24 = 744.
    EXPECT_EQ(HexOf(pending), SidewaysFrame(744, PTR_RP_RIGHT90) + " " + text + " " + Ops([](Cmd& c) { c.PrintPage(); }));
    // Raw bytes pin the frame prefix without relying on the Cmd builders, so a change to both
    // cannot pass unnoticed.
    EXPECT_EQ(HexOf(pending.Data(), 15), "1B 4C 1B 57 00 00 00 00 00 02 E8 02 1B 54 03");
}

TEST_F(Sideways, ShortLinesTurnedLeftUseTheStandardArea) {
    Rotate(PTR_RP_LEFT90);
    PrintDeferred(pending, state, "short");
    Rotate(PTR_RP_NORMAL);
    // Five characters fall under the minimum, so the frame uses 504; the comparison stops where
    // the hex of the text begins.
    EXPECT_EQ(HexOf(pending).substr(0, HexOf(pending).find(" 73 68")), SidewaysFrame(504, PTR_RP_LEFT90));
}

TEST_F(Sideways, BarcodeRotationLogsAndFramesTurnedRight) {
    ASSERT_EQ(Rotate(PTR_RP_BARCODE | PTR_RP_RIGHT90), OPOS_SUCCESS);
    // With the barcode flag set, outputMode still holds exactly the sideways bit.
    EXPECT_EQ(outputMode, kOutputSideways);
    PrintDeferred(pending, state, "x");
    Rotate(PTR_RP_NORMAL);
    EXPECT_TRUE(sendNow);
    EXPECT_EQ(HexOf(pending).substr(0, SidewaysFrame(504, PTR_RP_RIGHT90).size()), SidewaysFrame(504, PTR_RP_RIGHT90));
}

TEST_F(Sideways, SameRotationTwiceFramesNothing) {
    Rotate(PTR_RP_RIGHT90);
    PrintDeferred(pending, state, "x");
    // Repeating the current rotation is not a change, so the block stays open and the text is left
    // unframed.
    Rotate(PTR_RP_RIGHT90);
    EXPECT_FALSE(sendNow);
    EXPECT_EQ(HexOf(pending), "78");
}

TEST_F(Sideways, InATransactionTheFramedBlockWaits) {
    outputMode = kOutputTransaction;
    Rotate(PTR_RP_RIGHT90);
    PrintDeferred(pending, state, "x");
    // Inside a transaction the frame is still written, but sendNow stays false and the transaction
    // bit is kept, so the block goes out with the transaction.
    Rotate(PTR_RP_NORMAL);
    EXPECT_FALSE(sendNow);
    EXPECT_EQ(outputMode, kOutputTransaction);
    EXPECT_EQ(pending.Data()[0], 0x1B);  // framed, still pending
}

TEST_F(Sideways, UpsideDownAndBitmapRotationsLeaveTheSidewaysBitAlone) {
    // A 180-degree turn is not sideways, so outputMode is untouched.
    Rotate(PTR_RP_ROTATE180);
    EXPECT_EQ(outputMode, 0);
    Rotate(PTR_RP_RIGHT90);
    Rotate(PTR_RP_BITMAP | PTR_RP_RIGHT90);  // a change: the empty block frames nothing
    EXPECT_EQ(outputMode, kOutputSideways);
    EXPECT_FALSE(sendNow);
    EXPECT_EQ(state.rotation, PTR_RP_BITMAP | PTR_RP_RIGHT90);
}

TEST_F(Sideways, WrongStationIsRefused) {
    try {
        RotatePrintCommands(pending, outputMode, state, PTR_S_JOURNAL, PTR_RP_RIGHT90, 0, sendNow);
        FAIL();
    } catch (const OposError& e) {
        EXPECT_STREQ(e.what(), "RotatePrint:Invalid Station");
    }
    // The station is refused before any state changes, so outputMode stays 0.
    EXPECT_EQ(outputMode, 0);
}

TEST(SidewaysArea, VeryLongLinesStayWithinTheTwoByteField) {
    EXPECT_EQ(SidewaysAreaHeight(20), 504);
    EXPECT_EQ(SidewaysAreaHeight(21), 528);
    // Heights saturate at the largest value the two-byte field holds instead of wrapping.
    EXPECT_EQ(SidewaysAreaHeight(2000000000), 0xFFFF);
}

struct Page : ::testing::Test {
    EscCmd pending, separate;
    int outputMode = 0;
    long storedControl = PTR_PM_NORMAL;
    PageModeSettings settings;
    PageModeOutput output = PageModeOutput::Nothing;

    int Control(long control) {
        return PageModePrintCommands(pending, separate, outputMode, storedControl, control, settings, output);
    }
};

// Frame expected for default-constructed PageModeSettings: a 512 by 1572 area with both print
// positions at zero.
std::string DefaultPageFrame() {
    return Ops([](Cmd& c) {
        c.SelectPageMode();
        c.SetPrintArea(0, 0, 512, 1572);
        c.SetPrintDirection(PTR_RP_NORMAL);
        c.SelectCharacterMode(kCharacterSet);
        c.SelectCodeTable(kCharacterSet);
        c.SetAbsolutePosition(0, 0);
        c.SetPageVerticalPosition(0, 0);
    });
}

TEST_F(Page, PageWithDefaultAreaIsFramedAndPrintedAtTheEnd) {
    ASSERT_EQ(Control(PTR_PM_PAGE_MODE), OPOS_SUCCESS);
    EXPECT_EQ(output, PageModeOutput::Nothing);
    EXPECT_TRUE(OutputDeferred(outputMode));
    pending.Append("hi", 2);
    ASSERT_EQ(Control(PTR_PM_NORMAL), OPOS_SUCCESS);
    // Leaving page mode wraps the buffer, appends the print-page command and tells the caller to
    // send and then clear pending.
    EXPECT_EQ(output, PageModeOutput::PendingAndClear);
    EXPECT_EQ(outputMode, 0);
    EXPECT_EQ(HexOf(pending), DefaultPageFrame() + " 68 69 " + Ops([](Cmd& c) { c.PrintPage(); }));
    EXPECT_EQ(HexOf(pending.Data(), 12), "1B 4C 1B 57 00 00 00 00 00 02 24 06");
}

TEST_F(Page, PrintSaveTwiceSendsTheSameFramedPageTwice) {
    Control(PTR_PM_PAGE_MODE);
    pending.Append("hi", 2);
    Control(PTR_PM_PRINT_SAVE);
    EXPECT_EQ(output, PageModeOutput::Pending);
    const std::string first = HexOf(pending);
    // PRINT_SAVE keeps the framed page in pending, and the second call does not wrap it again, so
    // identical bytes go out and page mode stays on.
    Control(PTR_PM_PRINT_SAVE);
    EXPECT_EQ(output, PageModeOutput::Pending);
    EXPECT_EQ(HexOf(pending), first);
    EXPECT_TRUE(outputMode & kOutputPageMode);
}

TEST_F(Page, CancelSendsOnlyStandardModeAndDiscardsThePage) {
    Control(PTR_PM_PAGE_MODE);
    pending.Append("hi", 2);
    // Cancel routes only the standard-mode command through the separate buffer and empties
    // pending.
    ASSERT_EQ(Control(PTR_PM_CANCEL), OPOS_SUCCESS);
    EXPECT_EQ(output, PageModeOutput::Separate);
    EXPECT_EQ(HexOf(separate), Ops([](Cmd& c) { c.SelectStandardMode(); }));
    EXPECT_EQ(pending.Length(), 0);
    EXPECT_EQ(outputMode, 0);
}

TEST_F(Page, NormalWhenAlreadyNormalDoesNothing) {
    pending.Append("hi", 2);
    // No transition, so nothing is framed and pending keeps its raw text.
    ASSERT_EQ(Control(PTR_PM_NORMAL), OPOS_SUCCESS);
    EXPECT_EQ(output, PageModeOutput::Nothing);
    EXPECT_EQ(HexOf(pending), "68 69");
}

// One WrapPage input built from the page-mode properties, and the frame it must produce.
struct FrameCase {
    const char* name;
    const char* area;
    long direction;
    long horizontal, vertical;
    int mapMode;
    std::function<void(Cmd&)> frame;
};

const FrameCase kFrames[] = {
    {"DotsBottomToTop", "10,20,300,400", PTR_PD_BOTTOM_TO_TOP, 300, 2, 1,
     [](Cmd& c) {
         // Bottom-to-top maps to LEFT90, and horizontal 300 is split into two bytes: 44 + 1 × 256.
         c.SelectPageMode(); c.SetPrintArea(10, 20, 300, 400); c.SetPrintDirection(PTR_RP_LEFT90);
         c.SelectCharacterMode(0); c.SelectCodeTable(0); c.SetAbsolutePosition(44, 1); c.SetPageVerticalPosition(2, 0);
     }},
    {"MetricRightToLeft", "0,0,6400,10000", PTR_PD_RIGHT_TO_LEFT, 100, 0, 4,
     [](Cmd& c) {
         // Under map mode 4 the expected values fit a division by 12.5: 6400 gives 512, 10000
         // gives 800 and 100 gives 8; right-to-left maps to ROTATE180.
         c.SelectPageMode(); c.SetPrintArea(0, 0, 512, 800); c.SetPrintDirection(PTR_RP_ROTATE180);
         c.SelectCharacterMode(0); c.SelectCodeTable(0); c.SetAbsolutePosition(8, 0); c.SetPageVerticalPosition(0, 0);
     }},
    {"TopToBottom", "1,2,3,4", PTR_PD_TOP_TO_BOTTOM, 0, 0, 1,
     [](Cmd& c) {
         // Top-to-bottom maps to RIGHT90; in map mode 1 the area passes through unchanged.
         c.SelectPageMode(); c.SetPrintArea(1, 2, 3, 4); c.SetPrintDirection(PTR_RP_RIGHT90);
         c.SelectCharacterMode(0); c.SelectCodeTable(0); c.SetAbsolutePosition(0, 0); c.SetPageVerticalPosition(0, 0);
     }},
    {"UnknownDirectionAndMalformedAreaAndNegatives", "x,-5,70000", 9, -3, 0, 1,
     [](Cmd& c) {
         // Unparsable or negative fields become 0, 70000 saturates at 0xFFFF and the missing
         // fourth field is 0. An unknown direction falls back to NORMAL, and the negative
         // horizontal position becomes 0.
         c.SelectPageMode(); c.SetPrintArea(0, 0, 0xFFFF, 0); c.SetPrintDirection(PTR_RP_NORMAL);
         c.SelectCharacterMode(0); c.SelectCodeTable(0); c.SetAbsolutePosition(0, 0); c.SetPageVerticalPosition(0, 0);
     }},
};

class PageFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PageFrame, FromThePageModeProperties) {
    const FrameCase& f = GetParam();
    PageModeSettings s;
    s.printArea = f.area;
    s.printDirection = f.direction;
    s.horizontalPosition = f.horizontal;
    s.verticalPosition = f.vertical;
    s.mapMode = f.mapMode;
    EscCmd pending;
    pending.Append("z", 1);
    ASSERT_EQ(WrapPage(pending, s), OPOS_SUCCESS);
    // WrapPage only puts the frame before the existing content; no print-page command follows it.
    EXPECT_EQ(HexOf(pending), Ops(f.frame) + " 7A");
}

INSTANTIATE_TEST_SUITE_P(Frames, PageFrame, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClearPrintArea, InPageModeDiscardsThePageAndLeavesPageMode) {
    EscCmd pending;
    pending.Append("page text", 9);
    bool sendNow = false;
    // In page mode the page is replaced by the standard-mode command and sent at once.
    ASSERT_EQ(ClearPrintAreaCommands(pending, kOutputPageMode, PTR_S_RECEIPT, sendNow), OPOS_SUCCESS);
    EXPECT_TRUE(sendNow);
    EXPECT_EQ(HexOf(pending), Ops([](Cmd& c) { c.SelectStandardMode(); }));

    EscCmd standard;
    standard.Append("t", 1);
    // Outside page mode the buffer is left alone and sendNow is reset to false, even though the
    // earlier call set it.
    ASSERT_EQ(ClearPrintAreaCommands(standard, 0, PTR_S_RECEIPT, sendNow), OPOS_SUCCESS);
    EXPECT_FALSE(sendNow);
    EXPECT_EQ(HexOf(standard), "74");

    try {
        // The slip station is refused with an error even in page mode.
        ClearPrintAreaCommands(standard, kOutputPageMode, PTR_S_SLIP, sendNow);
        FAIL();
    } catch (const OposError& e) {
        EXPECT_STREQ(e.what(), "PageMode Station Error");
    }
}

TEST(DrawRuledLine, IsNotAServiceOfThisPrinter) {
    // The receipt station gets a plain illegal result while another station throws, so the station
    // is checked before the call is refused.
    EXPECT_EQ(DrawRuledLineResult(PTR_S_RECEIPT), OPOS_E_ILLEGAL);
    try {
        DrawRuledLineResult(PTR_S_JOURNAL);
        FAIL();
    } catch (const OposError& e) {
        EXPECT_STREQ(e.what(), "DrawRuledLine:Invalid Station");
    }
}

}  // namespace
