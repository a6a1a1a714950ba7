// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The libraries the live reads in the windows will stand on, as this build
// links them: Debian's on Linux, the cross-built static ones on Microsoft
// Windows, where a library built without its moc output or a plugin it
// needs fails only at run time.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>

#include <qcustomplot.h>

#include "windows/table/serial_ports.h"

namespace {

class PlotAndSerialPortTest : public QObject {
    Q_OBJECT

  private slots:
    // The plot draws its graph: a thick red line across a white plot shows
    // up as red pixels in the rendered image.
    void plotDrawsItsGraph() {
        QCustomPlot plot;
        plot.resize(200, 120);
        QCPGraph *graph = plot.addGraph();
        graph->setData({0.0, 1.0, 2.0}, {1.0, 1.0, 1.0});
        graph->setPen(QPen(Qt::red, 6));
        plot.xAxis->setRange(0, 2);
        plot.yAxis->setRange(0, 2);
        QCOMPARE(plot.graphCount(), 1);
        QCOMPARE(graph->dataCount(), 3);

        const QImage image = plot.toPixmap(200, 120).toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                red += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60;
            }
        }
        QVERIFY2(red > 100, qPrintable(QStringLiteral("%1 red pixels").arg(red)));
    }

    // Listing the ports works where there are none, as on a build machine,
    // through Qt Serial Port on Linux and the system's device map on
    // Microsoft Windows: names a link can open, each once.
    void serialPortsCanBeListed() {
        const QStringList ports = tarnovel::presentSerialPorts();
        for (const QString &port : ports) {
#ifdef _WIN32
            QVERIFY2(!port.isEmpty() && !port.contains(QLatin1Char('\\')), qPrintable(port));
#else
            QVERIFY2(port.startsWith(QStringLiteral("/dev/")), qPrintable(port));
#endif
        }
        QCOMPARE(QSet<QString>(ports.begin(), ports.end()).size(), ports.size());
    }
};

} // namespace

QTEST_MAIN(PlotAndSerialPortTest)
#include "plot_and_serial_port_test.moc"
