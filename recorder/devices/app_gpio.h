// GPIO lines of the board.
//
// STAND-INS until the module lands: each call notes itself (standin.h)
// and succeeds; nothing else happens.
// Thread contract: see each caller; the stand-ins are safe from any thread.
#pragma once

int gpio_init();
int init_pin();
void gpio_term();
int gpio_get_value(int line);
int gpio_set_value(int line, int value);
int gpio_free(int line);
