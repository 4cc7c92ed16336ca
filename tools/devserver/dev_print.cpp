/*
 * Draws a demo logo in memory and writes it, with sample bill and kitchen templates, into the
 * settings of each store of the seed. The drawing becomes PNG, then base64 text, and that text is
 * stored on its own and also inside the 80 mm template. Templates are JSON documents saved as
 * text, all with one time stamp per run. A separate function merges chain-wide settings with those
 * of one store and reads nothing but the seed.
 */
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
  // The cup spans x 62 to 122, so the three wisps, 16 apart, are centred on its middle at 92.
  for (double x : {76.0, 92.0, 108.0}) {                  // the steam
    QPainterPath s(QPointF(x, 60));
    s.cubicTo(QPointF(x - 8, 50), QPointF(x + 8, 40), QPointF(x, 28));
    p.drawPath(s);
  }
  return img;
}

// The demo bill templates: an 80 mm graphic bill with the logo and a QR line (the one in use),
// a 58 mm text bill and an A4 page; the lines not listed keep their defaults.
Json mauK80(const std::string& logo) {
  // The logo line is shown only when a logo is passed in, so the same function serves the template
  // in use and the list entry built without picture data.
  Json m{{"v", 2}, {"id", "demo-k80"}, {"ten", "K80 graphic"}, {"loai", "hd"}, {"cheDo", "anh"}, {"khoGiay", "K80"},
         {"coChu", "Small"}, {"logo", logo}, {"logoViTri", "canh"}, {"dongCuoi", 3}};
  m["dong"] = Json::array({
      {{"khoa", "logo"}, {"nhan", "Logo"}, {"hien", !logo.empty()}},
      {{"khoa", "store"}, {"nhan", "Store name"}, {"hien", true}, {"chu", "Vantiro Demo Cafe"}, {"can", "giua"}, {"dam", true}, {"co", 1.5}},
      {{"khoa", "phone"}, {"nhan", "Phone:"}, {"hien", true}, {"chu", "028 3822 0000"}},
  });
  return m;
}

Json mauK58() {
  return Json{{"v", 2}, {"id", "demo-k58"}, {"ten", "K58 text"}, {"loai", "hd"}, {"cheDo", "chu"}, {"khoGiay", "K58"},
              {"coChu", "Small"}, {"dongCuoi", 4}};
}

Json mauA4() {
  Json m{{"v", 2}, {"id", "demo-a4"}, {"ten", "A4 page"}, {"loai", "hd"}, {"cheDo", "anh"}, {"khoGiay", "A4"},
         {"coChu", "Medium"}, {"keBang", "luoi"}, {"hienStt", true}, {"dongCuoi", 0}};
  m["dong"] = Json::array({{{"khoa", "customer"}, {"nhan", "Customer:"}, {"hien", true}}});
  return m;
}

Json mauBep() {
  return Json{{"v", 2}, {"id", ""}, {"ten", ""}, {"loai", "bep"}, {"cheDo", "anh"}, {"khoGiay", "K80"}, {"coChu", "Medium"},
              {"dongCuoi", 4}, {"motMonMotPhieu", false}};
}

}  // namespace

void gieoLogo(DevStore& store) {
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  // When the PNG cannot be encoded nothing is written, so no store is left with templates but no
  // logo.
  if (!veLogo().save(&buf, "PNG")) return;
  const std::string text = png.toBase64().toStdString();
  const qint64 moc = QDateTime::currentMSecsSinceEpoch();
  // "dung" must name the id of an entry in "ds".
  const Json ds{{"dung", "demo-k80"}, {"ds", Json::array({mauK80(""), mauK58(), mauA4()})}};
  for (const Json& s : store.seed()["stores"]) {
    // Replaces what the store held under the key, so a new run overwrites templates edited since.
    const auto put = [&](const char* key, const std::string& value) {
      store.exec("INSERT OR REPLACE INTO store_settings (franchise_id, key, moc, gia_tri) VALUES (?, ?, ?, ?)",
                 {s["franchise_id"], key, moc, value});
    };
    put("pos_logo", text);
    put("pos_mau_hoa_don", mauK80(text).dump());
    put("pos_mau_hd_ds", ds.dump());
    put("pos_mau_phieu_bep", mauBep().dump());
  }
}

// The merge is shallow: a key of the store replaces the chain's value whole, nested objects
// included. In ordered_json a replaced key keeps its place and a new one goes to the end.
nlohmann::ordered_json caiDatCua(const nlohmann::ordered_json& seed, const nlohmann::ordered_json& fid) {
  nlohmann::ordered_json out = seed.value("store_settings", nlohmann::ordered_json::object());
  const nlohmann::ordered_json own = seed.value("store_settings_by_store", nlohmann::ordered_json::object());
  // JSON object keys are text, so franchise 3 is looked up as "3".
  const std::string key = fid.is_number_integer() ? std::to_string(fid.get<long long>()) : fid.is_string() ? fid.get<std::string>() : std::string();
  if (out.is_object() && own.is_object() && own.contains(key) && own[key].is_object())
    for (const auto& [k, v] : own[key].items()) out[k] = v;
  return out;
}

}  // namespace dev_print
