// GPIO lines of the board through its GPIO driver "/dev/ZV_GPIO_Module".
//
// The recorder remembers which lines it has requested; a call on a line it
// never requested fails with -5 (a set does nothing), so a typo in a line
// number cannot drive another device's pin.
// Thread contract: any thread (main thread, IPC task, LED task); the driver
// descriptor and the requested set are guarded by one lock.
#pragma once

enum {
    GPIO_LINE_COUNT = 207,  // lines 0..206
    GPIO_ERR_NOT_REQUESTED = -5,
};

// Line numbers the recorder uses.
enum {
    GPIO_LINE_DC = 198,  // input, 1 = external power absent
    GPIO_LINE_PWR_EN = 157,     // output, power hold
    GPIO_LINE_CHG_OFF = 156,    // output, 1 = backup battery not charged
    GPIO_LINE_ACC = 201, // input, ignition: 1 = on
    GPIO_LINE_TVOUT = 29,// input, 0 = TV cable present
    GPIO_LINE_GPS_POWER = 106,  // output
};

// 0, or -1 when the driver cannot be opened.
int gpio_init();
// Frees every requested line and closes the driver.
void gpio_term();
// 0 or the driver's (negative) error.
int gpio_request(int line, const char* name);
int gpio_free(int line);
int gpio_direction_input(int line);
int gpio_direction_output(int line, int value);
// The level (0/1) or a negative error.
int gpio_get_value(int line);
int gpio_set_value(int line, int value);
// As gpio_set_value without a trace line (the LED task toggles often).
int gpio_drive(int line, int value);

// The recorder's input and power lines (stand-alone also DC detect, power
// hold and charging): 0 or the first error.
int init_pin();
void exit_pin();
