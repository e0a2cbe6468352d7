// The two-finger recognisers, pinch and rotate, their event maps, and the
// watch over pairs of touch records that starts them.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "runner/data/ds_map.h"
#include "runner/input/gesture.h"
#include "runner/input/gesture_settings.h"
#include "runner/input/touch_history.h"
#include "runner/input/virtual_keys.h"

namespace gesture_pairs {

namespace {

// Watches pairs of live touch records for a pinch or a rotation and then follows the pair. The
// detect functions walk the pairs, pass over those that PairTaken rules out, and add a recogniser
// holding the two record serials. At each Process it looks the records up again through
// ReadFingers, queues a start event in state 0 and change events in state 1, and queues an end
// event once a record has ended or is gone. The instances under the centre are gathered at the
// start and receive the later events too, wherever the fingers go.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRadiansPerDegree = kPi / 180.0f;

void Add(int32_t map, const char* key, double value) { DsMapAddRealChecked(map, key, value); }

// Halves round away from zero: 10.5 gives 11 and -10.5 gives -11.
int32_t Round(float value) { return int32_t(std::lround(value)); }

// The point's keys: room, raw and GUI positions, the names ending in suffix.
void AddPoint(int32_t map, int32_t view, const char* name, const char* suffix, float x, float y) {
    double roomX = 0, roomY = 0;
    Gesture_WindowToRoom(view, Round(x), Round(y), &roomX, &roomY);
    float guiX = 0, guiY = 0;
    Input_TransformPoint(x, y, &guiX, &guiY);
    // The name "pos" with suffix "1" gives posX1, rawposX1 and guiposX1, while "midpoint" with an
    // empty suffix gives midpointX.
    const std::string n(name);
    const std::string s(suffix);
    Add(map, (n + "X" + s).c_str(), roomX);
    Add(map, (n + "Y" + s).c_str(), roomY);
    Add(map, ("raw" + n + "X" + s).c_str(), x);
    Add(map, ("raw" + n + "Y" + s).c_str(), y);
    Add(map, ("gui" + n + "X" + s).c_str(), guiX);
    Add(map, ("gui" + n + "Y" + s).c_str(), guiY);
}

// The pair is skipped when a gesture of that type follows both records, or
// any two-finger gesture follows exactly one of them.
bool PairTaken(CGesture::Type type, int32_t serialA, int32_t serialB) {
    for (const auto& gesture : Gesture_List()) {
        if (gesture->FingerCount() != 2 || gesture->state == -1) continue;
        const bool usesA = gesture->UsesTouchRecord(serialA);
        const bool usesB = gesture->UsesTouchRecord(serialB);
        // With a pinch on fingers 1 and 2, the pair 1 and 3 is refused for both types, but 1 and 2
        // may still start a rotation.
        if (usesA != usesB) return true;
        if (usesA && usesB && gesture->type == type) return true;
    }
    return false;
}

// Calls f(a, b) for every pair of live records, b after a in the list.
template <typename F>
void ForEachPair(F&& f) {
    const std::vector<TouchRecord*>& records = TouchHistory_Records();
    for (size_t i = 0; i < records.size(); ++i) {
        // Ended and empty records are left out here, so the callbacks can read Back(0) without
        // checking. Records 0, 1 and 2 give the pairs (0,1), (0,2) and (1,2).
        if (records[i]->ended || records[i]->Count() == 0) continue;
        for (size_t j = i + 1; j < records.size(); ++j) {
            if (records[j]->ended || records[j]->Count() == 0) continue;
            f(*records[i], *records[j]);
        }
    }
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// The unit movement's towards and away tests against dir (sign -1 for the
// second finger, whose "towards" is the opposite direction).
void Directions(float ux, float uy, float dirX, float dirY, float sign, bool* towards, bool* away) {
    const GestureSettings& settings = Gesture_Settings();
    // For unit vectors this is the cosine of the angle between the movement and the line from the
    // first finger to the second. At 45 degrees the limit is about 0.707, so 0.8 is towards, -0.8
    // is away and 0.3 is neither.
    const float along = sign * (ux * dirX + uy * dirY);
    *towards = std::cos(settings.pinchAngleTowards * kRadiansPerDegree) < along;
    *away = along < -std::cos(settings.pinchAngleAway * kRadiansPerDegree);
}

bool PinchStarts(const TouchRecord& a, const TouchRecord& b) {
    const GestureSettings& settings = Gesture_Settings();
    const TouchSample& la = a.Back(0);
    const TouchSample& lb = b.Back(0);
    // Squared so that the lengths compare without a root. At 0.1 inch the limit is 0.01, and a
    // movement of (0.08, 0.08) passes with 0.0128. One finger passing is enough, measured from
    // where its record started.
    const float e = settings.pinchDistance * settings.pinchDistance;
    const float mAx = la.inchX - a.start.inchX, mAy = la.inchY - a.start.inchY;
    const float mBx = lb.inchX - b.start.inchX, mBy = lb.inchY - b.start.inchY;
    if (!(mAx * mAx + mAy * mAy > e || mBx * mBx + mBy * mBy > e)) return false;
    float dirX = lb.inchX - la.inchX, dirY = lb.inchY - la.inchY;
    const float dirLength = Length(dirX, dirY);
    // Fingers on the same spot have no direction between them; a zero vector avoids dividing by
    // zero.
    if (dirLength > 0.0f) {
        dirX /= dirLength;
        dirY /= dirLength;
    } else {
        dirX = dirY = 0.0f;
    }
    const float lengthA = Length(mAx, mAy);
    const float lengthB = Length(mBx, mBy);
    // A finger that moved less than a thousandth of an inch counts as still, which also keeps its
    // tiny length out of the divisions below.
    const bool movesA = lengthA >= 0.001f;
    const bool movesB = lengthB >= 0.001f;
    bool towardsA = false, awayA = false, towardsB = false, awayB = false;
    if (movesA) Directions(mAx / lengthA, mAy / lengthA, dirX, dirY, 1.0f, &towardsA, &awayA);
    if (movesB) Directions(mBx / lengthB, mBy / lengthB, dirX, dirY, -1.0f, &towardsB, &awayB);
    // With one finger resting, the moving one decides alone, by whether it runs along the line
    // between them.
    if (movesA && !movesB) return towardsA || awayA;
    if (movesB && !movesA) return towardsB || awayB;
    if (!movesA) return false;
    const float opposite = std::cos(settings.oppositeMovementAngle * kRadiansPerDegree);
    // The cosine between the two movements. At 45 degrees it must be below about -0.707, meaning
    // more than 135 degrees apart: (1,0) and (-1,0) give -1 and pass, while two fingers sliding
    // side by side give 1 and fail. One of them must also run along the line between the fingers,
    // so opposite movements across that line are no pinch.
    const float dot = (mAx / lengthA) * (mBx / lengthB) + (mAy / lengthA) * (mBy / lengthB);
    return dot < -opposite && (towardsA || awayA || towardsB || awayB);
}

float SampleAngle(const TouchSample& a, const TouchSample& b) {
    return Gesture_VectorAngle(b.inchX - a.inchX, b.inchY - a.inchY);
}

// The walk back over both rings within the rotate time: true when it got
// past the window's start with the angle turned by more than the rotate angle.
bool RotationStarts(const TouchRecord& a, const TouchRecord& b, int64_t now) {
    // Starts at the newest samples and adds up the angle changes backwards in time. It gives up
    // when a ring runs out before the window's start, so a touch with too short a history can't
    // start a rotation.
    const GestureSettings& settings = Gesture_Settings();
    const int64_t windowStart = now - settings.rotateTime;
    int32_t backA = 0, backB = 0;
    float last = SampleAngle(a.Back(0), b.Back(0));
    float sum = 0.0f;
    bool reached = false;
    for (;;) {
        const TouchSample& sa = a.Back(backA);
        const TouchSample& sb = b.Back(backB);
        if (sa.time < windowStart && sb.time < windowStart) {
            reached = true;
            break;
        }
        // The newer of the two samples steps back, and both do when their times are equal, so the
        // compared positions stay close in time. With both at 100 and older samples at 90 and 95,
        // both step, and then only the one at 95 moves on.
        if (sa.time >= sb.time) ++backA;
        if (sb.time >= sa.time) ++backB;
        if (backA >= a.Count() || backB >= b.Count()) break;
        const float angle = SampleAngle(a.Back(backA), b.Back(backB));
        // The older angle is taken from the newer one, so a positive sum means the angle grew as
        // time went forward.
        const float next = sum + Gesture_WrapAngleChange(last - angle);
        // A sum that changes sign means the fingers turned back past where they began. The break
        // leaves reached false, so this is no rotation.
        if ((sum > 0.0f && next < 0.0f) || (sum < 0.0f && next > 0.0f)) break;
        sum = next;
        last = angle;
    }
    return reached && std::fabs(sum) > settings.rotateAngle * kRadiansPerDegree;
}

}  // namespace

}  // namespace gesture_pairs

// The angle is measured from the positive y axis, in radians up to a full turn: (0,1) gives 0,
// (1,0) a quarter turn, (0,-1) a half and (-1,0) three quarters. A zero vector gives 0, so callers
// that must tell it apart test the length themselves.
float Gesture_VectorAngle(float dx, float dy) {
    const float length = gesture_pairs::Length(dx, dy);
    if (!(length > 0.0f)) return 0.0f;
    // Rounding can push the quotient just past 1, where acos would return NaN. acos covers only
    // half a turn, so a negative dx is mirrored into the other half.
    const float angle = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
    return dx < 0.0f ? 2.0f * gesture_pairs::kPi - angle : angle;
}

// Expects the difference of two angles from Gesture_VectorAngle, as it takes off or adds at most
// one turn. Going from 350 to 10 degrees is a change of -340, which becomes 20.
float Gesture_WrapAngleChange(float change) {
    if (change > gesture_pairs::kPi) return change - 2.0f * gesture_pairs::kPi;
    if (change <= -gesture_pairs::kPi) return change + 2.0f * gesture_pairs::kPi;
    return change;
}

CTwoFingerGesture::CTwoFingerGesture(Type type, int64_t now, int32_t serialA, int32_t serialB)
    : CGesture(type, now), serialA(serialA), serialB(serialB) {
    // Fills in the devices and positions before the first Process.
    ReadFingers();
}

bool CTwoFingerGesture::ReadFingers() {
    const TouchRecord* a = TouchHistory_Find(serialA);
    const TouchRecord* b = TouchHistory_Find(serialB);
    // The fields keep their last values here, so the end event can still report where the fingers
    // were.
    if (a == nullptr || b == nullptr || a->Count() == 0 || b->Count() == 0) return false;
    deviceA = a->device;
    deviceB = b->device;
    const TouchSample& la = a->Back(0);
    const TouchSample& lb = b->Back(0);
    const auto stood = [](const TouchRecord& r) {
        // A single sample counts as standing still; otherwise the last two samples must match to
        // the pixel.
        return r.Count() < 2 || (r.Back(0).x == r.Back(1).x && r.Back(0).y == r.Back(1).y);
    };
    moved = !stood(*a) || !stood(*b);
    ax = la.x, ay = la.y, bx = lb.x, by = lb.y;
    aInchX = la.inchX, aInchY = la.inchY, bInchX = lb.inchX, bInchY = lb.inchY;
    // An ended record that can still be found has updated the positions, yet the result is false.
    return !a->ended && !b->ended;
}

// Both Process methods call this only in state 0, so the centre, the view and the instances stay
// fixed for the rest of the gesture.
void CTwoFingerGesture::TakeCentre(std::initializer_list<int32_t> kinds) {
    centreX = float(ax + bx) / 2.0f;
    centreY = float(ay + by) / 2.0f;
    const int32_t x = gesture_pairs::Round(centreX), y = gesture_pairs::Round(centreY);
    // The first kind clears the list and the later ones add to it, so an instance with any of
    // these events is listed once.
    bool keep = false;
    for (int32_t kind : kinds) {
        Gesture_FindInstances(kind, x, y, instances, keep);
        keep = true;
    }
    view = Gesture_ViewAt(x, y);
}

// Makes a new map at each call. The caller must hand it to Gesture_Queue, which takes care of
// destroying it.
int32_t CTwoFingerGesture::MakeEventMap(const char* centreName, const char* nameA, double valueA, const char* nameB,
                                        double valueB) const {
    using gesture_pairs::Add;
    const int32_t map = CreateDsMap(0);
    Add(map, "gesture", id);
    Add(map, "touch1", deviceA);
    Add(map, "touch2", deviceB);
    gesture_pairs::AddPoint(map, view, "pos", "1", float(ax), float(ay));
    gesture_pairs::AddPoint(map, view, "pos", "2", float(bx), float(by));
    gesture_pairs::AddPoint(map, view, centreName, "", centreX, centreY);
    Add(map, nameA, valueA);
    Add(map, nameB, valueB);
    return map;
}

void CGesturePinch::Process(int64_t) {
    const bool live = ReadFingers();
    const auto queue = [this](int32_t kind, double relative, double absolute) {
        Gesture_Queue(kind, MakeEventMap("midpoint", "relativescale", relative, "absolutescale", absolute), instances);
    };
    const float distance = gesture_pairs::Length(bInchX - aInchX, bInchY - aInchY);
    // Comes before the test for a lifted finger, so a pinch queues its start even when a finger
    // has already gone, and its end in the next update.
    if (state == 0) {
        TakeCentre({GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
        startDistance = lastDistance = distance;
        queue(GESTURE_PINCH_START, 1.0, 1.0);
        state = 1;
        return;
    }
    if (!live) {
        queue(GESTURE_PINCH_END, 1.0, 1.0);
        state = -1;
        return;
    }
    if (!moved || !(lastDistance > 0.0f)) return;
    // Relative compares with the last measured distance and absolute with the first. Starting at
    // 2.0, last at 2.5 and now at 3.0 gives 1.2 and 1.5, a pinch out. A ratio of exactly 1 queues
    // nothing.
    const float relative = distance / lastDistance;
    const float absolute = startDistance > 0.0f ? distance / startDistance : 1.0f;
    lastDistance = distance;
    if (relative > 1.0f) queue(GESTURE_PINCH_OUT, relative, absolute);
    if (relative < 1.0f) queue(GESTURE_PINCH_IN, relative, absolute);
}

void CGestureRotate::Process(int64_t) {
    const bool live = ReadFingers();
    const auto queue = [this](int32_t kind, double relative, double absolute) {
        // Angles are kept in radians and turned into degrees only for the map.
        Gesture_Queue(kind,
                      MakeEventMap("pivot", "relativeangle", relative * GESTURE_DEGREES_PER_RADIAN, "absoluteangle",
                                   absolute * GESTURE_DEGREES_PER_RADIAN),
                      instances);
    };
    const float dx = float(bInchX - aInchX), dy = float(bInchY - aInchY);
    const float length = gesture_pairs::Length(dx, dy);
    if (state == 0) {
        TakeCentre({GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
        if (length > 0.0f) lastAngle = Gesture_VectorAngle(dx, dy);
        queue(GESTURE_ROTATE_START, 0.0, 0.0);
        state = 1;
        return;
    }
    if (!live) {
        queue(GESTURE_ROTATE_END, 0.0, totalAngle);
        state = -1;
        return;
    }
    // Fingers on the same spot have no angle. The last angle is kept, so the next change is
    // measured from it.
    if (!(length > 0.0f)) return;
    const float angle = Gesture_VectorAngle(dx, dy);
    if (angle == lastAngle) return;
    const float change = Gesture_WrapAngleChange(angle - lastAngle);
    // Adding wrapped changes lets the total run past a full turn in either direction, and the end
    // event reports it.
    totalAngle += change;
    lastAngle = angle;
    queue(GESTURE_ROTATING, change, totalAngle);
}

void Gesture_DetectPinch(int64_t now) {
    gesture_pairs::ForEachPair([now](const TouchRecord& a, const TouchRecord& b) {
        // The gesture list is read afresh for each pair, so a pinch added earlier in this walk
        // already blocks the pairs that share one of its fingers.
        if (gesture_pairs::PairTaken(CGesture::kPinch, a.serial, b.serial)) return;
        if (!gesture_pairs::PinchStarts(a, b)) return;
        Gesture_Add(std::make_unique<CGesturePinch>(now, a.serial, b.serial));
    });
}

// Runs after the pinch watch in Gesture_Update. A pinch just started on the same pair does not
// stop a rotation, but one sharing a single finger does.
void Gesture_DetectRotate(int64_t now) {
    gesture_pairs::ForEachPair([now](const TouchRecord& a, const TouchRecord& b) {
        if (gesture_pairs::PairTaken(CGesture::kRotate, a.serial, b.serial)) return;
        if (!gesture_pairs::RotationStarts(a, b, now)) return;
        Gesture_Add(std::make_unique<CGestureRotate>(now, a.serial, b.serial));
    });
}
