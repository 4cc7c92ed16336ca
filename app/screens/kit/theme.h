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

  // The application-wide theme: error colour, message bar, pop-up menus, hover, highlight,
  // focus and scrollbar thumb.
  static QColor loi() { return pick(0xFFEF5350, 0xFFD32F2F, 0xFFEF5350); }
  static QColor nenThongDiep() { return bo().sang ? c(0xFF0E1B3D) : panel2(); }
  static QColor chuThongDiep() { return bo().sang ? c(0xFFFFFFFF) : chu(); }
  static QColor nenMenu() { return bo().sang ? c(0xFFFBFCFF) : panel2(); }
  static QColor nenTro() { return bo().sang ? phan(0xFF2F6BFF, 0.08) : phan(0xFFFFFFFF, 0.07); }
  static QColor nenNhan() { return bo().sang ? phan(0xFF1E4FC4, 0.14) : phan(0xFFFFFFFF, 0.14); }
  static QColor vienFocus() { return bo().sang ? phan(0xFF2F6BFF, 0.12) : phan(0xFFFFFFFF, 0.10); }
  static QColor thanhCuon() { return c(bo().sang ? 0x381E3E96 : 0x38FFFFFF); }

  // The shared elements: the page background's base colour and the colour its picture is
  // multiplied with, the shade of a pressed or hovered button, the shadow of a main button and
  // of the quick menu, the save button, and the confirmed mark of a notice.
  static QColor nenGoc() { return pick(0xFF0C0D10, 0xFFB8CBF7, 0xFF101C3A); }
  static QColor nhanAnhNen() { return c(0xFF1B2B55); }
  static QColor phuNut() { return c(bo().sang ? 0xFF1E3A8A : 0xFFFFFFFF); }
  static QColor bongNut() { return c(0xFF1E4FC4); }
  static QColor bongMenu() { return c(0x88000000); }
  static QColor nutLuu() { return c(0xFF15803D); }
  static QColor dauXacNhan() { return c(0xFF16A34A); }
  static QColor chuXacNhan() { return c(0xFF22C55E); }
  // The sales screen: the two warning banners (network lost, invoices not in the books), the
  // border of their "Check again" button, and the exit entry of the settings menu.
  static QColor nenDaiLoi() { return c(0xFFB91C1C); }
  static QColor vienNutDai() { return phan(0xFFFFFFFF, 0.7); }
  static QColor chuThoat() { return c(0xFFEF5350); }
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
  // An opaque colour at the given opacity.
  static QColor phan(QRgb v, qreal alpha) {
    QColor o = QColor::fromRgb(v);
    o.setAlphaF(alpha);
    return o;
  }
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

// The sign-in page's fixed light glass look: the same under every palette.
struct MauDangNhap {
  static QColor nen() { return QColor::fromRgba(0xFFB8CBF7); }        // under the background picture
  static QColor chu() { return QColor::fromRgba(0xFF0E1B3D); }        // the line, headings, typed text, the version
  static QColor tieuDe() { return QColor::fromRgba(0xFF1A4DB0); }     // the title, "Forgot password", update icons
  static QColor nhan() { return QColor::fromRgba(0xFF33446B); }       // labels, field icons, the other language, the cross
  static QColor mayChu() { return QColor::fromRgba(0xFF6A7898); }     // the server label
  static QColor vienFocus() { return QColor::fromRgba(0xFF8FB0FF); }  // a field's border with the focus
  static QColor trang() { return QColor::fromRgba(0xFFFFFFFF); }      // glass borders; text and spinner on the blue
  static QColor kinhO() { return QColor::fromRgba(0xAAFFFFFF); }      // the fields' fill
  static QColor kinhNhe() { return QColor::fromRgba(0x96FFFFFF); }    // the language and version pills' fill
  static QColor nutTat() { return QColor::fromRgba(0xFF9DB4E8); }     // the sign-in button while disabled
  static QColor bongPill() { return QColor::fromRgba(0x332448AA); }   // the version pill's soft shadow
  static PosMau::Dai daiNut() {                                       // the sign-in button, the chosen language
    return {{{0.0, QColor::fromRgba(0xFF4D8BFF)}, {0.45, QColor::fromRgba(0xFF2F6BFF)}, {1.0, QColor::fromRgba(0xFF1E4FC4)}}};
  }
  static PosMau::Dai daiLogo() {                                      // the "V" square
    return {{{0.0, QColor::fromRgba(0xFF6AA2FF)}, {0.5, QColor::fromRgba(0xFF2F6BFF)}, {1.0, QColor::fromRgba(0xFF1E4FC4)}}};
  }
  // The error box.
  static QColor nenLoi() { return QColor::fromRgba(0xFFFDECEA); }
  static QColor vienLoi() { return QColor::fromRgba(0xFFF5C6C2); }
  static QColor chuLoi() { return QColor::fromRgba(0xFFC0392B); }     // message and icon
  static QColor goiYLoi() { return QColor::fromRgba(0xFF7A4340); }
  static QColor chiTietLoi() { return QColor::fromRgba(0xFFA08C8A); }
  // The box that says why the sign-in screen came back (the session ended).
  static QColor nenPhien() { return QColor::fromRgba(0xFFFFF4E0); }
  static QColor vienPhien() { return QColor::fromRgba(0xFFF2CF8C); }
  static QColor chuPhien() { return QColor::fromRgba(0xFF7A4A00); }
  // The update box.
  static QColor nenCapNhat() { return QColor::fromRgba(0xFFE8F3FF); }
  static QColor vienCapNhat() { return QColor::fromRgba(0xFFB6D8F7); }
  static QColor batBuoc() { return QColor::fromRgba(0xFFB42318); }    // "This update is required."
  // The glass shape behind the card: shadow, fill (stops only; the shape sets the direction),
  // rim and inner highlight.
  static QColor bongKinh() { return QColor::fromRgba(0x382448AA); }
  static PosMau::Dai daiKinh() {
    return {{{0.0, QColor::fromRgba(0x8CB6CBF6)}, {0.55, QColor::fromRgba(0x8CE3EBFF)}, {1.0, QColor::fromRgba(0xE0FFFFFF)}}};
  }
  static PosMau::Dai vienKinh() {
    return {{{0.0, QColor::fromRgba(0xFFFFFFFF)}, {0.5, QColor::fromRgba(0x99FFFFFF)}, {1.0, QColor::fromRgba(0xE6FFFFFF)}}};
  }
  static QColor sangKinh() { return QColor::fromRgba(0x59FFFFFF); }
};
