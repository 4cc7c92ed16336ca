#pragma once
// The widgets of the flat layout that its redraw brings in line with the state.
#include <QList>
#include <QPointer>
#include <QString>

#include "order/ban_json.h"

class DenMay;
class DongGoi;
class DongHoThanChi;
class NenVien;
class NutBam;
class QBoxLayout;
class QListView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class SoNhay;
class Text;

struct ThanChiView {
  QWidget* goc = nullptr;
  // Left bar: one item per tab (by tab number), the accent bar of each, the badge of tab 3.
  NutBam* muc[6] = {};
  QWidget* vach[6] = {};
  Text* nhan[6] = {};
  Text* nhanPhu[2] = {};  // "Quick access", "Lock the till"
  QWidget* iconMuc[6] = {};
  SoNhay* soDonCho = nullptr;
  DenMay* den = nullptr;
  // Top bar.
  Text* tieuDe = nullptr;
  Text* chipQuan = nullptr;
  QBoxLayout* choTim = nullptr;  // the search box's place
  QWidget* oTaiMon = nullptr;  // the download chip
  QWidget* denLan = nullptr;   // the LAN lamp
  DongHoThanChi* dongHo = nullptr;
  // Body.
  NenVien* the = nullptr;  // the card around the body
  QVBoxLayout* choThe = nullptr;
  QStackedWidget* than = nullptr;  // 0 Menu, 1 table map, 2 the classic pages
  QBoxLayout* choKhac = nullptr;
  // Menu view.
  NutBam* nutLui = nullptr;
  Text* tenBanMenu = nullptr;
  QWidget* chipTim = nullptr;
  QVBoxLayout* choMenu = nullptr;
  // Table map.
  DongGoi* hang = nullptr;         // the wrapping row: chooser, status chips, quick-table switch
  QBoxLayout* hangKhu = nullptr;   // the area chooser's segments
  QWidget* khu = nullptr;
  QScrollArea* cuonKhu = nullptr;  // the chooser's sideways scroller
  QList<QWidget*> chipThe;         // the status chips, in the row between chooser and switch
  QString khoaKhu;                 // what the chooser shows
  QString khoaThe;
  NutBam* nutNhanh = nullptr;
  QStackedWidget* luoi = nullptr;  // 0 spinner, 1 grid, 2 "No tables"
  QVBoxLayout* choLuoi = nullptr;
  Text* khongBan = nullptr;
  // Right panel: 0 the order panel, 1 the rooms pane.
  QWidget* phai = nullptr;
  QStackedWidget* phaiTrang = nullptr;
  QVBoxLayout* choPhong = nullptr;
  QBoxLayout* gocPhong = nullptr;  // the rooms pane's head
  QVBoxLayout* dauDon = nullptr;
  QStackedWidget* giuaDon = nullptr;  // 0 lines, 1 placeholder
  QListView* dsMon = nullptr;
  QVBoxLayout* trongDon = nullptr;
  QVBoxLayout* chanDon = nullptr;
  NutBam* nutGiaoDien = nullptr;
  NutBam* nutThanChi = nullptr;
  NutBam* nutMenu = nullptr;
  QPointer<QWidget> menuCu;  // the classic layout's settings button
  // What the panel was drawn from: it is made again only when any of it changed.
  QString khoaDon;
  DonBan donCu;
  // Where the moved widgets are now: 0 classic, 1 flat, 2 flat in fast selling; and where each
  // of them stands in the classic layout.
  int cheDo = 0;
  struct Cho {
    QWidget* w;
    QBoxLayout* l;
    int i;
    int gian;
  };
  QList<Cho> choCu;
};
