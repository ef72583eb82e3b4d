#pragma once

// The close-ups of the room, by the stem of their handlers: PushButtonZoom<stem>
// opens one, PushButtonZoom<stem>Out closes it.
//
// Plain close-ups as X(stem, overlay, wall): opening shows the overlay and
// hides the arrows of the wall it lies on, closing undoes both; each posts
// "Play_Click". Wall 0 means the close-up opens from inside another view and
// leaves the arrows alone.
#define QUORVANE_PLAIN_CLOSE_UPS(X)            \
    X(Box1Panel, imageZoomBox1Panel, 1)        \
    X(Table, imageZoomTable, 0)                \
    X(WeatherPanel, imageZoomWeather, 2)       \
    X(Foot, imageZoomFoot, 2)                  \
    X(LantanPanel, imageZoomLantan, 2)         \
    X(Picture, imageZoomPicture, 2)            \
    X(Pot, imageZoomPot, 0)                    \
    X(Shelf, imageZoomShelf, 3)                \
    X(Duck, imageZoomDuck, 4)                  \
    X(Hat, imageZoomHat, 0)                    \
    X(SnakeDoor, imageZoomSnakeDoor, 4)

// Close-ups with a handler of their own on one side or both (walls.cpp says
// why for each), as X(stem).
#define QUORVANE_SPECIAL_CLOSE_UPS(X) \
    X(RatDoor)                        \
    X(Grass)                          \
    X(HevenDoor)                      \
    X(CockieMemo)                     \
    X(DreamlessPuzzle)                \
    X(AngelPanel)                     \
    X(DevilPanel)
