#pragma once

// The window's size as a share of the design (100, 125 or 150 %) and the text size (100, 115 or
// 130 %), kept in the settings store.

// The kept share; anything but an offered one reads as 100.
int keptInterfaceScale();
// Keeps the share (an unoffered one as 100) and sizes the window to it.
void setInterfaceScale(int percent);
// Sizes the window to the kept share; nothing without a window.
void applyInterfaceScale();

// The kept text size; anything but an offered one reads as 100.
int keptTextSize();
// Keeps the text size (an unoffered one as 100) and applies it to every label at once.
void setTextSize(int percent);
// Applies the kept text size.
void applyTextSize();
