// STAND-INS: GPIO lines of the board.
#include "app_gpio.h"

#include "standin.h"

// Stand-ins keep the final signatures but use few of the arguments.
#pragma GCC diagnostic ignored "-Wunused-parameter"

int gpio_init()
{
    return static_cast<int>(standin::Call("gpio_init", 0));
}

int init_pin()
{
    return static_cast<int>(standin::Call("init_pin", 0));
}

void gpio_term()
{
    standin::Call("gpio_term", 0);
}

int gpio_get_value(int line)
{
    return static_cast<int>(standin::Call("gpio_get_value", 0, "%d", line));
}

int gpio_set_value(int line, int value)
{
    return static_cast<int>(standin::Call("gpio_set_value", 0, "%d %d", line, value));
}

int gpio_free(int line)
{
    return static_cast<int>(standin::Call("gpio_free", 0, "%d", line));
}

