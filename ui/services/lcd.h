// The LCD panel's sleep control (one-byte commands on "/dev/spidev1.0")
// and its backlight (GPIO 108 "BACKLIGHT_ON").
//
// Thread contract: the main, watch and touch threads switch the LCD, each
// while holding the toolkit's display mutex RVXApp::m_mutex; the state
// queries may be read from any thread.
#pragma once

enum {
    LCD_CMD_SLEEP_IN = 0x10,
    LCD_CMD_SLEEP_OUT = 0x11,
    LCD_CMD_DISPLAY_OFF = 0x28,
    LCD_CMD_DISPLAY_ON = 0x29,
    LCD_BACKLIGHT_LINE = 108,
};

int LcdInit();
int LcdExit();
// Display off, sleep in (500 ms for the panel to settle); 0 when the panel
// cannot be reached.
int LcdEnterSleep();
// Sleep out (500 ms), display on; 0 when the panel cannot be reached.
int LcdExitSleep();
int LcdIsSleep();
int LcdBacklightOn();
int LcdBacklightOff();
int LcdIsBacklight();
