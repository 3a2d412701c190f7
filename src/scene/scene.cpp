#include "scene/scene.h"

#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "display/display.h"
#include "draw/draw.h"
#include "input/input.h"
#include "scene/frames.h"
#include "timing/timing.h"

namespace pizzadrop {
namespace {

constexpr int kScreenWidth = 415;
constexpr int kScreenHeight = 600;
constexpr int kScreenDepth = 32;
constexpr int kBackgroundWidth = kScreenWidth + 32;  // room to shake on both axes
constexpr int kBackgroundHeight = kScreenHeight + 32;
constexpr int kPizzaWidth = 94;
constexpr int kPizzaHeight = 92;
constexpr int kPizzaHalfWidth = 47;   // a new pizza is centred on the pointer
constexpr int kPizzaHalfHeight = 46;

constexpr double kAnglePerSecond = 50.0;  // the shake's direction turns with the clock
constexpr double kShakeDecay = 0.95;      // per frame
constexpr double kNewPizzaSpeed = 0.0;
constexpr double kGravity = 0.2;          // speed gained per frame
constexpr double kPizzaCentre = 46.0;     // from the top edge
constexpr double kBottomEdge = 600.0;
constexpr double kShakeKick = 5.0;        // per pizza that falls out
constexpr double kShakeLimit = 16.0;
constexpr double kBackgroundOffset = -16.0;
constexpr auto kRestingCorner = static_cast<float>(kBackgroundOffset);  // on both axes, with no shake
constexpr int kBackgroundOpacity = 120;
constexpr int kTransparentOpacity = -1;   // ignored in that mode
constexpr std::uint8_t kEscape = 27;

// Static, zero before the start: no pizzas, no shake, no Images.
Scene scene;

// Expressions are worked out in long double (a 64-bit significand on x86) and
// rounded once when stored into a double, as the floating-point set-up asks.
double stored(long double v) { return static_cast<double>(v); }

void removePizza(Scene& s, int slot) {
    --s.pizzaCount;
    for (int j = slot; j < s.pizzaCount; ++j) s.pizzas[static_cast<std::size_t>(j)] = s.pizzas[static_cast<std::size_t>(j) + 1];
}

// Moves every live pizza by one frame. The first that passes the bottom edge
// is removed, kicks the shake, and ends the step: the pizzas after it wait a
// frame.
void movePizzas(Scene& s) {
    const int count = s.pizzaCount;
    for (int i = 0; i < count; ++i) {
        Pizza& p = s.pizzas[static_cast<std::size_t>(i)];
        p.vy = stored(static_cast<long double>(p.vy) + kGravity);
        p.y = stored(static_cast<long double>(p.y) + p.vy);
        if (static_cast<long double>(p.y) + kPizzaCentre > kBottomEdge) {
            s.shakeRadius = stored(static_cast<long double>(s.shakeRadius) + kShakeKick);
            if (s.shakeRadius > kShakeLimit) s.shakeRadius = kShakeLimit;
            removePizza(s, i);
            return;
        }
    }
}

}  // namespace

void advanceScene(Scene& s, const MouseReading& mouse, long double seconds) {
    s.previousButtons = s.buttons;
    s.mouseX = mouse.x;
    s.mouseY = mouse.y;
    s.buttons = mouse.buttons;
    s.shakeAngle = stored(seconds * kAnglePerSecond);
    s.shakeRadius = stored(kShakeDecay * static_cast<long double>(s.shakeRadius));

    // Only a new press drops a pizza: a button held since the last frame, a
    // press carried in from outside (−1 before) and a full table drop none.
    if (s.buttons > 0 && s.previousButtons == 0 && s.pizzaCount < kPizzaSlots) {
        Pizza& p = s.pizzas[static_cast<std::size_t>(s.pizzaCount++)];
        p.x = static_cast<double>(s.mouseX - kPizzaHalfWidth);
        p.y = static_cast<double>(s.mouseY - kPizzaHalfHeight);
        p.vy = kNewPizzaSpeed;
    }
    movePizzas(s);
}

namespace {

// A radius that moves the offset by less than half a unit in its last place,
// either way, leaves it where it is whatever the cosine and sine: the
// product of a finite one and the radius lies between −radius and radius,
// and rounding keeps that order. Once a shake has died away, this spares
// every frame the reduction of an ever larger angle.
bool shakeTooSmallToMove(long double angle, long double radius) {
    const long double offset = kBackgroundOffset;
    return std::isfinite(angle) && offset + radius == offset && offset - radius == offset;
}

}  // namespace

BackgroundPosition backgroundPosition(const Scene& s) {
    const long double angle = s.shakeAngle;
    const long double radius = s.shakeRadius;
    if (shakeTooSmallToMove(angle, radius)) {
        return {kRestingCorner, kRestingCorner};
    }
    return {static_cast<float>(std::cos(angle) * radius + kBackgroundOffset),
            static_cast<float>(std::sin(angle) * radius + kBackgroundOffset)};
}

namespace {

// A shake that has died away for good moves the background by nothing, and
// a pizza that falls out kicks it to exactly what it kicks a shake of none
// to. The background's corner lies between offset − radius and offset +
// radius, and rounding keeps order, so it stays at rest; the same order
// makes both hold for every smaller radius, and each frame's decay only
// makes it smaller: whatever frames come after, the shake shows again only
// from its next kick, which starts it afresh.
bool shakeDiedAway(double radius) {
    const long double r = radius;
    const long double offset = kBackgroundOffset;
    return r >= 0 && static_cast<float>(offset + r) == kRestingCorner &&
           static_cast<float>(offset - r) == kRestingCorner && stored(r + kShakeKick) == kShakeKick;
}

}  // namespace

bool sceneRests(const Scene& s) {
    if (s.pizzaCount != 0 || s.buttons != s.previousButtons || !shakeDiedAway(s.shakeRadius)) return false;
    return blendChangesNothing(kRestingCorner, kRestingCorner, s.backgroundImage, kBackgroundOpacity);
}

void drawScene(const Scene& s) {
    lockScreen();
    const BackgroundPosition at = backgroundPosition(s);
    putImage(at.x, at.y, s.backgroundImage, PutMode::Blend, kBackgroundOpacity);
    for (int i = 0; i < s.pizzaCount; ++i) {
        const Pizza& p = s.pizzas[static_cast<std::size_t>(i)];
        putImage(static_cast<float>(p.x), static_cast<float>(p.y), s.pizzaImage, PutMode::Transparent,
                 kTransparentOpacity);
    }
    unlockScreen(-1, -1);  // the whole Screen has changed
}

void openScene() {
    // A toy with no window would run on unseen with no way to end it.
    if (openScreen(kScreenWidth, kScreenHeight, kScreenDepth, 0, 0, 0) != 0) {
        std::fprintf(stderr, "pizzadrop: cannot open the window: %s\n", screenError().c_str());
        endProgram(1);
    }
    scene.backgroundImage = createImage(kBackgroundWidth, kBackgroundHeight);
    scene.pizzaImage = createImage(kPizzaWidth, kPizzaHeight);
}

void loadPictures() {
    // A missing or broken picture leaves its Image in the mask colour, which
    // draws nothing: the toy runs on without it.
    loadImage("background.bmp", scene.backgroundImage);
    loadImage("pizza.bmp", scene.pizzaImage);
}

void runFrame() {
    MouseReading mouse;
    int wheel = 0;
    int clip = 0;
    getMouse(&mouse.x, &mouse.y, &wheel, &mouse.buttons, &clip);
    advanceScene(scene, mouse, clockSeconds());
    drawScene(scene);
}

bool nextFrameChangesNothing() { return sceneRests(scene); }

bool escapeRead() {
    const KeyString key = readKey();
    return key.length == 1 && key.bytes[0] == kEscape;
}

}  // namespace pizzadrop
