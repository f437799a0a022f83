/*
 * Plays the store's two answers to a purchase as timed effects on existing UI objects. Refuse and
 * Unlock save the resting position, colour or size and a start time, and onFrame computes each
 * frame from those saved values, so no error builds up. The shake and the unlock moment have
 * separate timers and may overlap; a negative start time means idle.
 */
#include "store/StoreFeedback.h"

#include "platform/audio/SoundCues.h"
#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"
#include "store/StoreUi.h"
#include "store/ZenkEnums.h"
#include "store/ZenkItems.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {
constexpr float kShakeSeconds = 0.4f;
constexpr Color kRefused = Color::rgb(0xC62828);

// A holder of the item: a tile named after its id on a page of the store that shows.
RectTransform* holderOf(GameObject& store, int id) {
    // Null, for an unknown id or a tile on a hidden page, leaves the balance to shake alone.
    GameObject* tile = findDescendant(store, std::to_string(id));
    return tile && tile->activeInHierarchy() ? tile->getComponent<RectTransform>() : nullptr;
}
} // namespace

// The restore has to come first because the resting values are read back from the live objects:
// taken in mid-shake, a shifted position or a red pill would become the new normal.
void StoreFeedback::Refuse(int id) {
    EngineContext& e = engine();
    // A shake still running ends where it started before the next one begins.
    if (RectTransform* t = shaken_.get()) t->anchoredPosition = shakenHome_;
    if (Image* p = pill_.get()) p->color = pillColor_;
    // Unlike the other refs, coins is never cleared, so the timer tells whether coinsHome_ was
    // captured; without that test the first refusal would move the balance to (0, 0).
    if (RectTransform* c = coins.get(); c && shakeSince_ >= 0.0) c->anchoredPosition = coinsHome_;
    if (Image* p = coinsPill_.get()) p->color = coinsColor_;
    shaken_ = CompRef<RectTransform>(holderOf(gameObject(), id));
    if (RectTransform* t = shaken_.get()) {
        shakenHome_ = t->anchoredPosition;
        Image* pill = nullptr;
        if (GameObject* price = findDescendant(t->gameObject(), "ItemPayment"))
            pill = price->getComponent<Image>();
        pill_ = CompRef<Image>(pill);
        if (pill) pillColor_ = pill->color;
    }
    if (RectTransform* c = coins.get()) {
        coinsHome_ = c->anchoredPosition;
        coinsPill_ = CompRef<Image>(c->gameObject().getComponent<Image>());
        if (Image* p = coinsPill_.get()) coinsColor_ = p->color;
    }
    shakeSince_ = e.time().unscaledTime;
    SoundCues::of(e).cue("fail", 0.7f);
}

void StoreFeedback::Unlock(int id) {
    EngineContext& e = engine();
    SoundCues::of(e).cue("purchase", 0.8f);
    GameObject* m = moment.get();
    const ZenkItemData* item = ZenkItems::Instance(engine()).GetItemByID(id);
    if (!m || !item) return;
    if (Image* icon = momentIcon.get()) {
        icon->sprite = item->itemIcon;
        icon->color = Color::white();
        // During a running moment the icon is scaled, so a second unlock keeps the size saved by
        // the first; reading it at the peak would store 1.25 times the real size.
        if (momentSince_ < 0.0)
            iconSize_ = icon->gameObject().getComponent<RectTransform>()
                            ? icon->gameObject().getComponent<RectTransform>()->sizeDelta
                            : glm::vec2(0.f);
    }
    if (Text* title = momentTitle.get())
        title->text = item->categoryMain() == CategoryMain::Knife ? "NEW KNIFE!" : "NEW SAND!";
    m->setActive(true);
    momentSince_ = e.time().unscaledTime;
}

// Ends the moment for a tap and for the timeout alike. Restoring the size here lets the next
// Unlock capture the true one.
void StoreFeedback::Skip() {
    if (momentSince_ < 0.0) return;
    momentSince_ = -1.0;
    if (Image* icon = momentIcon.get())
        if (auto* rt = icon->gameObject().getComponent<RectTransform>()) rt->sizeDelta = iconSize_;
    if (GameObject* m = moment.get()) m->setActive(false);
}

void StoreFeedback::onFrame() {
    const double now = engine().time().unscaledTime;
    if (shakeSince_ >= 0.0) {
        // At 0.1 s the swing is limited to 12 * 0.75 = 9 units; 0.4 s holds about 3.5 swings.
        const float t = static_cast<float>(now - shakeSince_);
        const bool done = t >= kShakeSeconds;
        // A damped side to side shake, the price pills red while it lasts.
        const float dx = done ? 0.f : 12.f * (1.f - t / kShakeSeconds) * std::sin(t * 55.f);
        if (RectTransform* h = shaken_.get()) h->anchoredPosition = shakenHome_ + glm::vec2(dx, 0.f);
        if (RectTransform* c = coins.get()) c->anchoredPosition = coinsHome_ + glm::vec2(dx * 0.6f, 0.f);
        if (Image* p = pill_.get()) p->color = done ? pillColor_ : kRefused;
        if (Image* p = coinsPill_.get()) p->color = done ? coinsColor_ : kRefused;
        // Empty refs turn the restore in Refuse into a no-op, so it cannot put back outdated
        // values later.
        if (done) {
            shakeSince_ = -1.0;
            shaken_ = {};
            pill_ = {};
            coinsPill_ = {};
        }
    }
    if (momentSince_ >= 0.0) {
        // Progress from 0 to 1; the 0.05 floor prevents a division by zero.
        const float t = static_cast<float>(now - momentSince_) / std::max(seconds, 0.05f);
        if (t >= 1.f) {
            Skip();
            return;
        }
        // The icon pops: it overshoots its size and settles.
        const float k =
            t < 0.35f ? 0.5f + 0.75f * (t / 0.35f) : 1.25f - 0.25f * std::min(1.f, (t - 0.35f) / 0.3f);
        // The factor runs from 0.5 at t = 0 to 1.25 at 0.35 and rests at 1 from 0.65, which is
        // 0.39 s into a 0.6 s moment.
        if (Image* icon = momentIcon.get())
            if (auto* rt = icon->gameObject().getComponent<RectTransform>()) rt->sizeDelta = iconSize_ * k;
    }
}

} // namespace sb
