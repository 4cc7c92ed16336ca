#pragma once
// State of a print button (kitchen or bill): idle, printing, ok, error.
enum class PrintBtnState { idle, printing, ok, error };
