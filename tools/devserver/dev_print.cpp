#include "dev_print.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "dev_store.h"

namespace dev_print {

namespace {

// A round badge with a cup and its steam: shapes only (no text, so no font is needed), with a
// gradient that the printer's dithering has to keep.
QImage veLogo() {
  QImage img(200, 160, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 160);
  g.setColorAt(0, QColor(30, 60, 110));
  g.setColorAt(1, QColor(150, 185, 220));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QRectF(20, 0, 160, 160));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(62, 70, 60, 50), 8, 8);        // the cup
  p.setPen(QPen(Qt::white, 8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(114, 80, 24, 24));                 // its handle
  p.drawLine(QPointF(54, 128), QPointF(130, 128));        // the saucer
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
  for (double x : {76.0, 92.0, 108.0}) {                  // the steam
    QPainterPath s(QPointF(x, 60));
    s.cubicTo(QPointF(x - 8, 50), QPointF(x + 8, 40), QPointF(x, 28));
    p.drawPath(s);
  }
  return img;
}

}  // namespace

void gieoLogo(DevStore& store) {
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  if (!veLogo().save(&buf, "PNG")) return;
  const std::string text = png.toBase64().toStdString();
  const qint64 moc = QDateTime::currentMSecsSinceEpoch();
  for (const Json& s : store.seed()["stores"])
    store.exec("INSERT OR REPLACE INTO store_settings (franchise_id, key, moc, gia_tri) VALUES (?, ?, ?, ?)",
               {s["franchise_id"], "pos_logo", moc, text});
}

nlohmann::ordered_json caiDatCua(const nlohmann::ordered_json& seed, const nlohmann::ordered_json& fid) {
  nlohmann::ordered_json out = seed.value("store_settings", nlohmann::ordered_json::object());
  const nlohmann::ordered_json own = seed.value("store_settings_by_store", nlohmann::ordered_json::object());
  const std::string key = fid.is_number_integer() ? std::to_string(fid.get<long long>()) : fid.is_string() ? fid.get<std::string>() : std::string();
  if (out.is_object() && own.is_object() && own.contains(key) && own[key].is_object())
    for (const auto& [k, v] : own[key].items()) out[k] = v;
  return out;
}

}  // namespace dev_print
