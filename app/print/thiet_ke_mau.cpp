/*
 * Edits a list of bill templates in which the shown one is remembered by id, not by reference.
 * Each action finds it again through mau(), so appending or removing entries leaves the selection
 * valid. Adding selects the new entry, and deleting falls back to tv.dung.
 */
#include "print/thiet_ke_mau.h"

ThietKeMau::ThietKeMau(const ThuVienMau& thuVien, const MauHoaDon& phieuBep, bool laBep)
    : tv(thuVien.sao()), bep(phieuBep.sao()), laBep(laBep) {
  if (!tv.ds.isEmpty()) logoGoc_ = thuVien.dangDung().logo;
  for (MauHoaDon& m : tv.ds)
    if (m.logo.isEmpty()) m.logo = logoGoc_;
  dangSua = tv.dung;
}

MauHoaDon& ThietKeMau::mau() {
  for (MauHoaDon& m : tv.ds)
    if (m.id == dangSua) return m;
  return tv.ds.first();
}

const MauHoaDon& ThietKeMau::mau() const { return const_cast<ThietKeMau*>(this)->mau(); }

// The prefix keeps a bill template's id from ever equalling the kitchen's identity.
QString ThietKeMau::danhTinh() const { return laBep ? QStringLiteral("bep") : QStringLiteral("hd-") + mau().id; }

QString ThietKeMau::tenDeXuat(bool nhanBan) const {
  if (nhanBan) return mau().ten + QStringLiteral(" (2)");
  return QStringLiteral("Template ") + QString::number(tv.ds.size() + 1);
}

void ThietKeMau::them(const QString& ten, bool nhanBan) {
  MauHoaDon m = nhanBan ? mau().sao() : MauHoaDon::macDinh();
  m.id = ThuVienMau::maMoi();
  // Two templates made within one millisecond would share an id.
  for (bool trung = true; trung;) {
    // A changed id may match an entry already passed, so the scan restarts: with "5x", "5" stored,
    // "5" becomes "5x", then "5xx".
    trung = false;
    for (const MauHoaDon& x : tv.ds)
      if (x.id == m.id) {
        m.id += QLatin1Char('x');
        trung = true;
      }
  }
  m.ten = ten;
  if (m.logo.isEmpty()) m.logo = logoGoc_;
  tv.ds.append(m);
  dangSua = m.id;
}

bool ThietKeMau::xoa() {
  if (laDangDung()) return false;
  // Copied because removeIf moves and destroys the element mau() refers to.
  const QString id = mau().id;
  tv.ds.removeIf([&](const MauHoaDon& m) { return m.id == id; });
  dangSua = tv.dung;
  return true;
}

bool ThietKeMau::batDauIn() {
  if (dangIn) return false;
  // Stays set until xongIn(), which must follow every accepted start.
  dangIn = true;
  return true;
}

std::optional<QString> ThietKeMau::tenHopLe(const QString& typed) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}
