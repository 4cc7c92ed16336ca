#pragma once
// The three colour palettes and the active one.
#include <optional>

#include <QColor>
#include <QLinearGradient>
#include <QString>

class Notifier;

struct BoMau {
  QString ten;  // "Dark", "Graphite" or "Light"
  bool sang = false;
  bool phang = false;
  QRgb bg, panel, panel2, tile, tileHover, tileSel, tileDaIn, accent, line, chu, chu70, chu60, chu54, chu38,
      chu30, chu24, oNhap, thanh, vienTile, nenGoiY, nenSo, chuSo, nenTot, nenCanhBao, nenLoi, chuLoi;

  static const BoMau& toi();
  static const BoMau& thanChi();
  static const BoMau& sangBo();
  bool operator==(const BoMau& o) const { return ten == o.ten; }
};

class PosMau {
 public:
  // Gradient stops as (position, colour).
  struct Dai {
    QList<QPair<qreal, QColor>> stops;
    // Top left to bottom right over the rectangle.
    QLinearGradient tren(const QRectF& r) const;
    // The same for a style sheet: qlineargradient from the top left to the bottom right.
    QString css() const;
  };

  // A colour for a style sheet: "#AARRGGBB".
  static QString css(const QColor& c) { return c.name(QColor::HexArgb); }

  static const BoMau& bo();
  static Notifier& doiBo();

  static QColor bg() { return c(bo().bg); }
  static QColor panel() { return c(bo().panel); }
  static QColor panel2() { return c(bo().panel2); }
  static QColor tile() { return c(bo().tile); }
  static QColor tileHover() { return c(bo().tileHover); }
  static QColor tileSel() { return c(bo().tileSel); }
  static QColor tileDaIn() { return c(bo().tileDaIn); }
  static QColor accent() { return c(bo().accent); }
  static QColor line() { return c(bo().line); }
  static QColor chu() { return c(bo().chu); }
  static QColor chu70() { return c(bo().chu70); }
  static QColor chu60() { return c(bo().chu60); }
  static QColor chu54() { return c(bo().chu54); }
  static QColor chu38() { return c(bo().chu38); }
  static QColor chu30() { return c(bo().chu30); }
  static QColor chu24() { return c(bo().chu24); }
  static QColor oNhap() { return c(bo().oNhap); }
  static QColor thanh() { return c(bo().thanh); }
  static QColor vienTile() { return c(bo().vienTile); }
  static QColor nenGoiY() { return c(bo().nenGoiY); }
  static QColor nenSo() { return c(bo().nenSo); }
  static QColor chuSo() { return c(bo().chuSo); }
  static QColor nenTot() { return c(bo().nenTot); }
  static QColor nenCanhBao() { return c(bo().nenCanhBao); }
  static QColor nenLoi() { return c(bo().nenLoi); }
  static QColor chuLoi() { return c(bo().chuLoi); }

  static QColor vienRe() { return pick(0xFF4D8BFF, 0xFF8FB0FF, 0xFF6AA2FF); }
  static QColor vienO() { return pick(0xFF363A45, 0xFFCDD6EE, 0xFF2C3E5E); }
  static QColor vienKinh() { return pick(0xFF272A32, 0xE6FFFFFF, 0x1FFFFFFF); }
  static QColor nenHop() { return pick(0xFF1A1C21, 0xFFF7F9FF, 0xFF16233F); }
  static QColor bongKinh() { return pick(0x00000000, 0x1F2448AA, 0x73000000); }
  static QColor bongNho() { return pick(0x00000000, 0x1A2448AA, 0x4D000000); }
  static QColor iconTim() { return pick(0xFF6A7080, 0xFF6F86C4, 0xFF8FA6D6); }
  static QColor chuTen() { return pick(0xFFC4C8D0, 0xFF1A4DB0, 0xFFA9C6FF); }
  static QColor vienChon() { return pick(0xFFFACC15, 0xFFEAB308, 0xFFFACC15); }
  static Dai nenTen();
  static std::optional<Dai> daiNut();
  static std::optional<Dai> daiNutDam();

  static bool laPhang() { return bo().phang; }
  static QString ma();
  static void dat(const BoMau& bo);
  static void datTheoMa(const QString& code);
  static void doiThanChi();
  static void doiQua();
  static std::optional<Dai> daiTuMau(const QColor& c);
  static QColor chuTren(const QColor& background);
  static double tuongPhan(const QColor& a, const QColor& b);

 private:
  static QColor c(QRgb v) { return QColor::fromRgba(v); }
  // Flat first, then light, else dark.
  static QColor pick(QRgb flat, QRgb light, QRgb dark) {
    return c(bo().phang ? flat : bo().sang ? light : dark);
  }
  static inline const BoMau* bo_ = nullptr;
};

// The store choice's fixed dark look: the same under every palette.
struct MauChonCuaHang {
  static QColor nen() { return QColor::fromRgba(0xFF131E31); }       // dialog background
  static QColor vien() { return QColor::fromRgba(0xFF243044); }      // its border and the row dividers
  static QColor chu() { return QColor::fromRgba(0xFFFFFFFF); }       // title, store names, texts
  static QColor chuPhu() { return QColor::fromRgba(0xFF8FA3BF); }    // the line, store icons, chevrons
  static QColor lanTruoc() { return QColor::fromRgba(0xFF4DA3FF); }  // the store used last: icon and note
  static QColor nenChon() { return QColor::fromRgba(0xFF1B2940); }   // a row under the pointer or selected
  static QColor oTim() { return QColor::fromRgba(0xFFFFFFFF); }      // the search input's fill
  static QColor chuTim() { return QColor::fromRgba(0xFF0E1B3D); }    // its text
  static QColor iconTim() { return QColor::fromRgba(0xFF6A7898); }   // its magnifier
};
