#pragma once
// A paint device that keeps the texts drawn on it, in drawing order, each with its font, and
// draws nothing else. A widget rendered onto it (QWidget::render) leaves every text item it
// painted, as painted: an elided text ends in "…", a name drawn as an isolated run arrives with
// its isolate's marks (FSI U+2068, PDI U+2069) as items of their own around it.
#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextItem>

class ChuDaVe : public QPaintDevice {
 public:
  struct Chu {
    QString chu;
    QFont font;
  };
  explicit ChuDaVe(QSize size) : size_(size), may_(this) {}
  ~ChuDaVe() override = default;
  ChuDaVe(const ChuDaVe&) = delete;
  ChuDaVe& operator=(const ChuDaVe&) = delete;

  QList<Chu> ds;
  QStringList chu() const {
    QStringList out;
    for (const Chu& c : ds) out << c.chu;
    return out;
  }
  // Some text was drawn whole as given.
  bool coChu(const QString& t) const { return chu().contains(t); }
  // Some text drawn begins with the start of t and was cut with an ellipsis.
  bool biCat(const QString& t) const {
    for (const Chu& c : ds)
      if (c.chu.endsWith(QStringLiteral("…")) && t.startsWith(c.chu.chopped(1).trimmed()) && c.chu.chopped(1) != t)
        return true;
    return false;
  }

  QPaintEngine* paintEngine() const override { return &may_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  // Every drawing call but text ends here, without turning shapes and images into others first.
  class May : public QPaintEngine {
   public:
    explicit May(ChuDaVe* d) : QPaintEngine(QPaintEngine::AllFeatures), d_(d) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawTextItem(const QPointF&, const QTextItem& ti) override { d_->ds << Chu{ti.text(), ti.font()}; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}

   private:
    ChuDaVe* d_;
  };
  QSize size_;
  mutable May may_;
};
