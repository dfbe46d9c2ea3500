#pragma once

#include <QSize>

// Design sizes are in twips: 15 twips to a (logical) pixel; Qt scales logical pixels with the screen.
constexpr int twips(int value)
{
    return (value + 7) / 15;
}

constexpr QSize twipsSize(int width, int height)
{
    return QSize(twips(width), twips(height));
}
