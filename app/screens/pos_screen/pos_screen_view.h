#pragma once
// The widgets of the sales screen that a redraw brings in line with the state (shared by the
// feature files of this folder).
#include <functional>

#include "screens/kit/nen_sang.h"
#include "screens/pos_screen/pos_screen_state.h"

class DaiTab;
struct ThanChiView;
class TabNhom;
class NenSang;
class NutBam;
class QLineEdit;
class QStackedWidget;
class QWidget;
class Text;

struct PosScreenState::View {
  NenSang* nen = nullptr;
  QWidget* chuaVaoSo = nullptr;
  Text* chuaVaoSoChu = nullptr;
  QWidget* matMang = nullptr;
  Text* matMangChu = nullptr;
  QWidget* boCuc = nullptr;
  NutBam* chip[6] = {};
  QWidget* oChip[6] = {};                    // each chip with its 3 px margins
  std::function<TrangTri()> nenChip[6];
  int chipChon = -1;
  QWidget* oTaiMon = nullptr;  // the menu download chip with its margin
  QLineEdit* oTim = nullptr;
  QStackedWidget* than = nullptr;
  QWidget* trang[8] = {};  // by TrangThan
  QWidget* thanhDonQuay = nullptr;
  DaiTab* khu = nullptr;
  QWidget* khungKhu = nullptr;
  Text* tenKhu = nullptr;
  QWidget* xoay = nullptr;
  QWidget* luoiBan = nullptr;
  TabNhom* nhom = nullptr;
  QWidget* luoiMon = nullptr;
  QWidget* theThaoTacBan = nullptr;
  QWidget* cotPhai = nullptr;
  QStackedWidget* phai = nullptr;
  QWidget* theDuoiPhai = nullptr;
  QWidget* nutTachHd = nullptr;
  NutBam* nutTach = nullptr;  // the "Split bill" button inside it
  Text* tenNhanVien = nullptr;
  Text* nhanQuan = nullptr;
  NutBam* nutGiaoDien = nullptr;
  NutBam* tuChoi = nullptr;
  Text* tuChoiChu = nullptr;
  NutBam* nutThanChi = nullptr;
  NutBam* xoaTim = nullptr;  // "Clear the search", while a search is active
  QWidget* khungTim = nullptr;  // the search box's frame
  QStackedWidget* haiBoCuc = nullptr;  // 0 classic, 1 flat
  ThanChiView* tc = nullptr;
  QString khoaVe;  // the palette and language of the last full repaint
};
