// The gauge dialogs as a reader meets them: every control apart from the others and every text
// whole, Escape cancels each dialog, and the plot's texts never run into each other.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "controls/WxPlotCanvas.h"
#include "controls/testing/ReadableLayout.h"
#include "gauges/ui/CustomGaugeDlg.h"
#include "gauges/ui/CustomGaugeExtrapolateDlg.h"
#include "gauges/ui/CustomGaugeManDlg.h"
#include "gauges/ui/CustomGaugeTemplateDlg.h"
#include "gauges/ui/testing/GaugeDialogFixture.h"

namespace Pelorvane {
namespace gauge_dialogs_layout_test {

using namespace Pelorvane::Testing;

const WindowsLib::ColumnWidths kWidths{{0, 75}, {1, 95}};

// Every fault of the layout rules, one line each.
std::string faults(wxWindow* dialog) {
  std::string all;
  for (const auto& fault : overlappingControls(dialog)) all += fault + "\n";
  for (const auto& fault : cutTexts(dialog)) all += fault + "\n";
  return all;
}

// The plot as the screen paints it, with the texts it draws and where.
class TextRecordingCanvas : public WindowsLib::WxPlotCanvas {
 public:
  using WindowsLib::WxPlotCanvas::WxPlotCanvas;
  void setFont(Font font, int height) override {
    font_ = font;
    WindowsLib::WxPlotCanvas::setFont(font, height);
  }
  // Every text drawn bottom-aligned; the Y caption reads upwards, its bottom on the right.
  void drawText(const std::string& text, WindowsLib::PlotPoint at, int align,
                uint32_t colour) override {
    const WindowsLib::PlotSize size = textExtent(text);
    if (font_ == Font::kYCaption) {
      texts.push_back({text, wxRect(at.x - size.cy, at.y - size.cx / 2, size.cy, size.cx)});
    } else {
      int left = at.x;
      if ((align & kAlignCentre) == kAlignCentre) {
        left -= size.cx / 2;
      } else if (align & kAlignRight) {
        left -= size.cx;
      }
      texts.push_back({text, wxRect(left, at.y - size.cy, size.cx, size.cy)});
    }
    WindowsLib::WxPlotCanvas::drawText(text, at, align, colour);
  }
  struct Text {
    std::string text;
    wxRect rect;
  };
  std::vector<Text> texts;

 private:
  Font font_ = Font::kLabel;
};

std::vector<TextRecordingCanvas::Text> plotTexts(WindowsLib::CLinePlot& plot) {
  const wxSize size = plot.GetClientSize();
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  TextRecordingCanvas canvas(dc);
  auto& model = const_cast<WindowsLib::LinePlotModel&>(plot.model());
  const WindowsLib::PlotRect area{0, 0, size.x, size.y};
  WindowsLib::drawFrame(canvas, model, area, WindowsLib::kScreenFontHeight, false);
  return canvas.texts;
}

class GaugeDialogsLayout : public GaugeDialogFixture {
 protected:
  std::shared_ptr<CustomGauges> collection = std::make_shared<CustomGauges>();
  CustomGauge gauge_;
};

TEST_F(GaugeDialogsLayout, EveryControlStandsApartWithItsTextWhole) {
  storeGauge("Oil", 31, {{0.5, 0}, {4.5, 1000000}});
  ModalScript script;
  script
      .then<CustomGaugeManDlg>([](CustomGaugeManDlg& manager) {
        EXPECT_EQ(faults(&manager), "") << "manager";
        saveScreenshot(&manager, "gauge-manager");
        manager.onCreateNew();
        manager.EndModal(wxID_CANCEL);
      })
      .then<CustomGaugeTemplateDlg>([](CustomGaugeTemplateDlg& templates) {
        EXPECT_EQ(faults(&templates), "") << "templates";
        saveScreenshot(&templates, "gauge-templates");
        templates.templateList()->SetStringSelection("Oil");
        templates.onOk();
      })
      .then<CustomGaugeDlg>([](CustomGaugeDlg& dialog) {
        EXPECT_EQ(faults(&dialog), "") << "gauge";
        saveScreenshot(&dialog, "gauge-dialog");
        dialog.onExtrapolate();
        dialog.EndModal(wxID_CANCEL);
      })
      .then<CustomGaugeExtrapolateDlg>([](CustomGaugeExtrapolateDlg& extrapolate) {
        EXPECT_EQ(faults(&extrapolate), "") << "extrapolate";
        saveScreenshot(&extrapolate, "gauge-extrapolate");
        extrapolate.EndModal(wxID_CANCEL);
      });
  openCustomGaugeManager(prompts, {});
  EXPECT_TRUE(script.done());
}

TEST_F(GaugeDialogsLayout, EscapeCancelsEveryDialog) {
  // The template list: OK is its only button, Escape its cancel.
  {
    CustomGaugeTemplateDlg templates(nullptr);
    ModalScript script;
    script.then<CustomGaugeTemplateDlg>([](CustomGaugeTemplateDlg& dialog) {
      dialog.Raise();
      clickAt(dialog.templateList(), wxPoint(5, 5));
      pressKey(WXK_ESCAPE);
    });
    EXPECT_EQ(templates.ShowModal(), wxID_CANCEL);
  }

  // The gauge: an untouched blank one closes at once; the extrapolation adds nothing.
  gauge_.setRdt(45);
  gauge_.setName("Tank");
  gauge_.getTable().addPoint(1, 10);
  gauge_.getTable().addPoint(2, 100);
  ASSERT_EQ(gauge_.writeFile(), 0);
  CustomGaugeDlg dialog(&gauge_, collection, kWidths, false, nullptr, prompts);
  ModalScript script;
  script
      .then<CustomGaugeDlg>([](CustomGaugeDlg& gauge) {
        gauge.Raise();
        clickAt(gauge.nameBox(), wxPoint(5, 5));
        gauge.onExtrapolate();
        // Escape closes the unchanged gauge without a question.
        pressKey(WXK_ESCAPE);
      })
      .then<CustomGaugeExtrapolateDlg>([](CustomGaugeExtrapolateDlg& extrapolate) {
        extrapolate.Raise();
        extrapolate.maximumBox()->SetValue("190");
        ASSERT_TRUE(extrapolate.okButton()->IsEnabled());
        clickAt(extrapolate.maximumBox(), wxPoint(5, 5));
        pressKey(WXK_ESCAPE);
      });
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(gauge_.getTable().size(), 2u) << "nothing extrapolated";
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(GaugeDialogsLayout, ThePlotsTextsStayApart) {
  CustomGaugeDlg* dialog = new CustomGaugeDlg(&gauge_, collection, kWidths, true, nullptr, prompts);
  dialog->Show();
  ASSERT_TRUE(runUntil([&] { return dialog->IsShownOnScreen(); }));
  WindowsLib::CLinePlot& plot = *dialog->plot();
  const auto expectApart = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto texts = plotTexts(plot);
    ASSERT_FALSE(texts.empty());
    for (size_t i = 0; i < texts.size(); ++i) {
      for (size_t j = i + 1; j < texts.size(); ++j) {
        EXPECT_FALSE(texts[i].rect.Intersects(texts[j].rect))
            << "\"" << texts[i].text << "\" and \"" << texts[j].text << "\"";
        // One number along an axis would tell the reader nothing.
        EXPECT_NE(texts[i].text, texts[j].text);
      }
    }
  };
  // No points: each axis label once, none over another.
  expectApart("empty");
  saveScreenshot(dialog, "gauge-dialog-empty");

  // Points, extrapolated, and the pointer on a sample: the sample's line and the statistics.
  gauge_.setRdt(45);
  gauge_.getTable().addPoint(1, 10);
  gauge_.getTable().addPoint(2, 100);
  dialog->onGridChanged(nullptr);
  dialog->pointsList()->refresh();
  ModalScript script;
  script.then<CustomGaugeExtrapolateDlg>([](CustomGaugeExtrapolateDlg& extrapolate) {
    extrapolate.maximumBox()->SetValue("120");
    extrapolate.onOk();
  });
  dialog->onExtrapolate();
  ASSERT_EQ(gauge_.getTable().size(), 3u);
  plot.Update();
  runPendingEvents();
  const auto& series = plot.model().series(0);
  ASSERT_FALSE(series.screenPoints.empty());
  moveMouseTo(&plot, wxPoint(series.screenPoints.back().x, series.screenPoints.back().y));
  ASSERT_TRUE(runUntil([&] { return plot.model().hoveredSampleValid(); }));
  expectApart("hovered after the extrapolation");
  saveScreenshot(dialog, "gauge-dialog-extrapolated");
  dialog->Destroy();
}

}  // namespace gauge_dialogs_layout_test
}  // namespace Pelorvane
