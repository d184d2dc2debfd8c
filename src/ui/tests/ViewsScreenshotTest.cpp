// Screenshots of the data views (charts, usage graph, image lists, watch) compared with committed pictures.
#include "ui/controls/Skin.h"
#include "ui/views/ImageListItem.h"
#include "ui/views/ImageListView.h"
#include "ui/views/PieChartWnd.h"
#include "ui/views/SystemUsageGraph.h"
#include "ui/views/VerticalImageList.h"
#include "ui/views/WatchCtrl.h"

#include "GoldenImage.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QLinearGradient>
#include <QPainter>

namespace viewshots {

void Compare(QWidget& window, const std::string& name)
{
    uitest::CompareWithGolden(window, name, QString(ZEM_UI_TEST_DIR) + "/golden");
}

std::vector<CPieChartWnd::SliceSpec> Sample()
{
    const struct {
        double value;
        const char* label;
        uint32_t light;
        uint32_t dark;
    } rows[] = {
        {42, "Cameras", 0xFF5DADE2, 0xFF1B4F72}, {23, "Recorders", 0xFFF5B041, 0xFF7E5109},
        {17, "Alarms", 0xFFEC7063, 0xFF78281F},  {11, "Maps", 0xFF58D68D, 0xFF145A32},
        {7, "Users", 0xFFAF7AC5, 0xFF4A235A},
    };
    std::vector<CPieChartWnd::SliceSpec> slices;
    for (const auto& row : rows) {
        CPieChartWnd::SliceSpec spec;
        spec.value = row.value;
        spec.label = row.label;
        spec.colour1 = row.light;
        spec.colour2 = row.dark;
        spec.base = row.dark;
        spec.faceAlpha = 235;
        slices.push_back(spec);
    }
    slices[0].explodeOffset = 8;
    return slices;
}

QByteArray Thumbnail(int hue, const QString& text)
{
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 180);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    sky.setColorAt(1, QColor::fromHsv(hue, 200, 90));
    painter.fillRect(image.rect(), sky);
    painter.fillRect(QRect(40, 100, 90, 60), QColor(30, 30, 30));
    painter.setPen(Qt::white);
    painter.setFont(QFont("DejaVu Sans", 20));
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

}  // namespace viewshots

TEST(ScreenshotViews, PieCharts)
{
    QWidget window;
    window.resize(1200, 380);
    const char* titles[] = {"Devices (ring)", "Devices (flat)", "Devices (3D)"};
    std::vector<std::unique_ptr<CPieChartWnd>> charts;
    for (int style = 0; style < 3; ++style) {
        auto chart = std::make_unique<CPieChartWnd>();
        chart->chartStyle = style;
        chart->tiltAngle = 50;
        chart->depthFactor = 0.6F;
        chart->startAngle = -60;
        chart->Create(titles[style], QRect(style * 400, 0, 400, 380), &window, 3001 + style);
        chart->SetSlices(viewshots::Sample());
        charts.push_back(std::move(chart));
    }
    charts[1]->Slice(2)->selected = true;
    viewshots::Compare(window, "views_piecharts");
}

TEST(ScreenshotViews, UsageGraphAndWatch)
{
    QWidget window;
    window.setStyleSheet("background: #5a5a5a;");
    window.resize(480, 290);
    CSystemUsageGraph normal(&window);
    normal.setGeometry(10, 10, 200, 66);
    UsageSample sample;
    sample.cpuPercent = 35;
    sample.usedMemoryGB = 5.6F;
    sample.totalMemoryGB = 16;
    sample.networkKbps = 300000;
    normal.SetUsage(sample);
    CSystemUsageGraph busy(&window);
    busy.setGeometry(10, 90, 200, 66);
    sample.cpuPercent = 86;
    sample.usedMemoryGB = 14.2F;
    sample.networkKbps = 900000;
    busy.SetUsage(sample);
    CWatchCtrl watch;
    watch.Create(&window);
    watch.setGeometry(225, 5, 245, 277);
    watch.SetTime({10, 8, 30});
    watch.UpdateTimeFields();
    viewshots::Compare(window, "views_usage_watch");
}

TEST(ScreenshotViews, ImageLists)
{
    // The strip's button pictures at their sizes: page bars of 247 x 17 and buttons of 22 x 18, three states.
    QTemporaryDir skin;
    const char* glyphs[] = {"M117 11 L123 6 L129 11", "M117 6 L123 11 L129 6", "M6 5 L11 10 L16 5 M6 10 L11 15 L16 10",
                            "M6 13 L11 8 L16 13 M6 8 L11 3 L16 8", "M7 5 A5 5 0 1 0 15 6 M15 2 L15 6 L11 6"};
    for (int id = 237; id <= 241; ++id) {
        const bool bar = id <= 238;
        const int w = bar ? 247 : 22;
        const int h = bar ? 17 : 18;
        QString svg = QString("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>").arg(3 * w).arg(h);
        const char* fills[] = {"#3a3a3a", "#4a4a4a", "#2a2a2a"};
        for (int state = 0; state < 3; ++state) {
            svg += QString("<g transform='translate(%1,0)'><rect x='0.5' y='0.5' width='%2' height='%3' rx='2' "
                           "fill='%4' stroke='#5a5a5a'/><path d='%5' fill='none' stroke='#d0d0d0' "
                           "stroke-width='1.6'/></g>")
                       .arg(state * w).arg(w - 1).arg(h - 1).arg(fills[state]).arg(glyphs[id - 237]);
        }
        svg += "</svg>";
        const QString path = skin.path() + QString("/%1.svg").arg(id);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(svg.toUtf8());
        file.close();
        CSkin::SetPath(id, path);
    }
    QWidget window;
    window.setStyleSheet("background: #1c1c1c;");
    window.resize(640, 560);
    CImageListDataContainer container;
    CVerticalImageList list;
    list.SetCaptionHeight(14);
    list.Create(&window);
    list.CreateButton(CVerticalImageList::kPrevPage, 237, "Previous page", 7);
    list.CreateButton(CVerticalImageList::kNextPage, 238, "Next page", 7);
    list.CreateButton(CVerticalImageList::kRefresh, 241, "Refresh", 7);
    list.CreateButton(CVerticalImageList::kFirstPage, 239, "First page", 7);
    list.CreateButton(CVerticalImageList::kLastPage, 240, "Last page", 7);
    list.CreatePageEdit();
    list.UpdateReservedHeights();
    list.SetDataContainer(&container);
    list.setGeometry(0, 0, 257, 560);
    const char* names[] = {"Lobby", "Gate 2", "Parking", "Dock", "Hall", "Stairs", "Roof"};
    for (int i = 0; i < 7; ++i) {
        auto record = std::make_shared<_LIST_ITEM_DATA>();
        record->key = list.NextItemKey();
        record->SetImage(i == 4 ? QByteArray("broken") : viewshots::Thumbnail(i * 50, names[i]));
        record->caption = std::string(names[i]) + " | Intrusion " + std::to_string(i + 1);
        record->marked = i == 5 ? 1 : 0;
        container.PushFront(record);
    }
    list.Refresh();
    auto late = std::make_shared<_LIST_ITEM_DATA>();
    late->key = list.NextItemKey();
    container.PushFront(late);  // the new-records mark

    CImageListView view(&window);
    view.setGeometry(270, 0, 370, 560);
    view.SetCellSize(100, 70);
    view.EnableFocus(true);
    std::vector<int32_t> keys;
    for (int i = 1; i <= 14; ++i) {
        keys.push_back(i);
    }
    view.SetCells(keys);
    view.SetFocusedItem(5);
    struct Painter {
        CImageListView* view;
        static void OnMessage(const PublishedMessage& message)
        {
            if (message.topic != "CELL_DRAW") {
                return;
            }
            auto* self = static_cast<Painter*>(message.context);
            auto& painter = *reinterpret_cast<QPainter*>(message.second);
            const int key = static_cast<int>(message.first);
            const int position = key - 1;
            const QRect cell = self->view->GetCellRect(self->view->rect(), position);
            painter.fillRect(cell, QColor::fromHsv(key * 25 % 360, 110, 150));
            painter.setPen(Qt::white);
            painter.setFont(QFont("DejaVu Sans", 11));
            painter.drawText(cell, Qt::AlignCenter, QString("Cell %1").arg(key));
        }
    } owner{&view};
    view.Subscribe(&Painter::OnMessage, &owner, 0);
    window.show();
    ASSERT_TRUE(uitest::WaitFor([&] {
        for (CImageListItem* cell : list.Cells()) {
            if (cell->IsPicturePending()) {
                return false;
            }
        }
        return list.HasNewRecords();
    }));
    uitest::Flush();
    viewshots::Compare(window, "views_imagelists");
    for (int id = 237; id <= 241; ++id) {
        CSkin::SetPath(id, QString());
    }
}
