// A physics world without a running game for the physics unit tests: bare
// instances, fixture definitions freed after the test, bodies and the world
// torn down in the right order, and the raised messages collected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/physics/physics_adapter.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace physics_test_support {

inline std::vector<std::string>& Raised() {
    static std::vector<std::string> raised;
    return raised;
}

class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Raised().clear();
        PhysicsAdapter_TakeSteps();
        Core_SetRaiseErrorHook([](const char* text) { Raised().emplace_back(text); });
    }
    void TearDown() override {
        // Bodies first (their objects reach into the world), then the
        // instances, then the world.
        for (CInstance* i : instances_) {
            delete i->physicsObject;
            i->physicsObject = nullptr;
            delete i;
        }
        world_.reset();
        for (int32_t id : definitions_) PhysicsFixture_Delete(id);
        Core_SetRaiseErrorHook(nullptr);
    }

    CPhysicsWorld& World(float scale = 0.1f, int32_t speed = 60) {
        world_ = std::make_unique<CPhysicsWorld>(scale, speed);
        return *world_;
    }
    CInstance* Make(float x, float y) {
        auto* i = new CInstance(x, y, 100000 + int32_t(instances_.size()), -1, false);
        instances_.push_back(i);
        return i;
    }
    CPhysicsFixture* Definition() {
        CPhysicsFixture* f = PhysicsFixture_Create();
        definitions_.push_back(f->id);
        return f;
    }
    CPhysicsFixture* Box(float hx, float hy, float density) {
        CPhysicsFixture* f = Definition();
        f->SetBoxShape(hx, hy);
        f->material.density = density;
        return f;
    }
    static b2Body* BodyOf(const CInstance* i) {
        const CPhysicsObject* o = CPhysicsObject::Of(i);
        return o != nullptr ? o->body : nullptr;
    }
    // Instances of no object have category and mask 0: these touch everything.
    static void TouchAll(CInstance* i) { PhysicsAdapter_SetFilter(CPhysicsObject::Of(i)->FindFixture(0), 1, 1); }
    static int32_t BodyCount(CPhysicsWorld& w) { return w.LibraryWorld()->GetBodyCount(); }
    static int32_t FixtureCount(const b2Body* body) {
        int32_t n = 0;
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ++n;
        return n;
    }
    void Frames(CPhysicsWorld& w, int32_t n) {
        for (int32_t k = 0; k < n; ++k) w.Update(60, false);
    }

    std::unique_ptr<CPhysicsWorld> world_;
    std::vector<CInstance*> instances_;
    std::vector<int32_t> definitions_;
};

}  // namespace physics_test_support
