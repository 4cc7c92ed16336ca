#pragma once
// The store's settings document, read through typed readers that fall back to defaults.
#include <optional>

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

class CaiDatQuan {
 public:
  // The view of the stored JSON text; null, blank, broken or non-object text gives rong().
  static CaiDatQuan tuJson(std::optional<QString> text);
  // The shared instance without settings.
  static const CaiDatQuan& rongMacDinh();

  bool rong() const { return map_.isEmpty(); }

  bool bat(const QString& key, bool macDinh = true) const;
  QString chu(const QString& key, const QString& macDinh = QString()) const;
  int nguyen(const QString& key, int macDinh = 0) const;
  double so(const QString& key) const;

  // On/off settings.
  bool giamGia() const { return bat("seller_discount", true); }
  bool suaGia() const { return bat("seller_edit_price", true); }
  bool suaGhiChu() const { return bat("seller_edit_note", true); }
  bool suaHangHoa() const { return bat("seller_edit_product", true); }
  bool xemDonNguoiKhac() const { return bat("seller_edit_other_order", true); }
  bool xemDonHang() const { return bat("seller_view_order", true); }
  bool xemBaoCao() const { return bat("seller_view_report", true); }
  bool duocTamTinh() const { return bat("seller_provisional", true); }
  bool xacNhanDon() const { return bat("seller_confirm_order", true); }
  bool choTraHang() const { return bat("allow_return", true); }
  bool suaDonDangMo() const { return bat("change_allow", true); }
  bool suaSauKhiInBep() const { return bat("change_after_kitchen", false); }
  bool suaDonCanMatKhau() const { return bat("change_require_password", false); }
  bool choBanAm() const { return bat("allow_negative", true); }
  bool theoDoiTon() const { return cheDoQuanLy() == QLatin1String("pro") && bat("track_stock", false); }
  bool theoDoiMaVach() const { return bat("track_barcode", false); }
  bool batMoCa() const { return bat("start_shift", false); }
  bool inTachBep() const { return bat("split_kitchen_print", true); }
  bool coVat() const { return bat("vat_on", false); }
  bool inMaVachHoaDon() const { return bat("print_barcode", false); }
  bool hoiTruocKhiIn() const { return bat("confirm_print", false); }
  bool tuInHoaDon() const { return bat("print_sell_invoice", false); }
  bool inDuNo() const { return bat("print_debt", false); }
  bool nhanChuyenKhoan() const { return bat("pay_bank", true); }
  bool coDiem() const { return bat("points_on", false); }
  bool qrTrenBill() const { return bat("qr_on_bill", false) && coQrThanhToan(); }
  bool qrKemSoHoaDon() const { return bat("qr_show_invoice_no", false); }
  bool qrKemNgay() const { return bat("qr_show_date", false); }
  bool luatKhach() const { return bat("rule_customer", false); }
  bool luatSdtKhach() const { return bat("rule_customer_phone", false); }
  bool luatLyDoGiam() const { return bat("rule_discount_note", false); }

  // Text settings.
  QString tienTe() const { return chu("currency", QStringLiteral("USD")); }
  std::optional<QStringList> quyDoi() const;
  QString cheDoQuanLy() const;
  QString cheDoBan() const;
  bool banNhanhTaiQuay() const { return cheDoBan() == QLatin1String("fast"); }
  QString loaiHoaDon() const;
  bool hoaDonVat() const { return loaiHoaDon() == QLatin1String("vat"); }
  QString tenHoaDon() const { return chu("name_retail_invoice"); }
  QString tenDonDatHang() const { return chu("name_order_slip"); }
  QString loiCamOn() const { return chu("thanks_message"); }
  QString maSoThue() const { return chu("vat_tin"); }
  QString khoGiay() const;
  QString bamMatKhauSuaDon() const { return chu("change_password_sha"); }
  QString tenDiem() const { return chu("points_name", QStringLiteral("Points")); }
  QString qrNganHang() const { return chu("qr_bank"); }
  QString qrSoTaiKhoan() const { return chu("qr_account"); }
  QString qrTenTaiKhoan() const { return chu("qr_account_name"); }
  QString qrNoiDung() const { return chu("qr_content"); }
  std::optional<QStringList> tagsNote(const QString& productId) const;
  // The "tags_note" value as held (none when unset), and its quick notes for every product read in
  // one pass: each list as tagsNote gives it; a product without notes is absent.
  std::optional<QString> tagsNoteGoc() const { return gia(QStringLiteral("tags_note")); }
  static QHash<QString, QStringList> tagsNoteTheoMon(const std::optional<QString>& goc);

  // Integer and real settings.
  int soLienBep() const;
  int soLienHoaDon() const;
  int phutDuocSua() const { return nguyen("change_minutes", 0); }
  double phanTramVat() const { return so("vat_value"); }
  double luatKhachTu() const { return so("rule_customer_from"); }

  // Both QR account fields are non-blank.
  bool coQrThanhToan() const;
  // Whether reducing or voiding needs the manager-approval password.
  bool canMatKhauBotDon(bool daGuiBep, bool trenBillDaIn) const;
  // Why a reduction or void is refused ("quyen", "bep", "han"), or null when allowed.
  std::optional<QString> vuongMacKhiBotDon(bool daGuiBep, bool laQuanLy, int phutDaMo) const;

 private:
  std::optional<QString> gia(const QString& key) const;
  QMap<QString, QString> map_;
};
