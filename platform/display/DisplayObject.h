#pragma once
// The display tree: objects with a 2D transform, opacity and blend mode, and containers (sprites) that
// draw their children in order. Values are plain public fields, as the game sets them every frame.
// The renderer reads them when it draws; nothing is cached behind the game's back except a flattened
// sprite's baked quads (see Sprite::flatten).
#include <memory>
#include <vector>

#include "platform/draw/Geometry.h"

namespace display {

enum class BlendMode { Normal, Additive };

class Sprite;
class QuadBatch;

class DisplayObject {
  public:
    enum class Kind { Other, Container, Image, Batch };

    explicit DisplayObject(Kind kind = Kind::Other) : kind_(kind) {}
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    double x = 0, y = 0;            // position in the parent's units
    double pivotX = 0, pivotY = 0;  // point of the object that sits at (x, y), in its own units
    double scaleX = 1, scaleY = 1;
    double rotation = 0;  // radians, clockwise on screen (y grows downwards)
    double alpha = 1;     // multiplies the parent's
    bool visible = true;
    bool touchable = false;  // never true in this game; kept for completeness of the framework
    // Additive on an object makes it and everything below it add light; Normal inherits the parent's.
    BlendMode blendMode = BlendMode::Normal;

    // Own units to the parent's: scale about the pivot, rotate, then move to (x, y).
    draw::Matrix localMatrix() const;

    Kind kind() const { return kind_; }
    Sprite* parent() const { return parent_; }
    void removeFromParent();

  private:
    friend class Sprite;
    Kind kind_;
    Sprite* parent_ = nullptr;
};

// A container. Children are not owned: the game keeps every display object for the whole run, and a
// child that is destroyed first leaves its parent by itself.
class Sprite : public DisplayObject {
  public:
    Sprite();
    ~Sprite() override;
    void addChild(DisplayObject* child);
    void addChildAt(DisplayObject* child, size_t index);
    void removeChild(DisplayObject* child);
    const std::vector<DisplayObject*>& children() const { return children_; }
    size_t numChildren() const { return children_.size(); }

    // Bakes the visible subtree, as it is now, into static batches that the renderer draws instead of
    // the children (one batch per run of the same texture and blend mode). Later changes to the
    // children show only after another flatten() or unflatten(); the sprite's own fields stay live.
    void flatten();
    void unflatten();
    bool isFlattened() const { return flattened_; }
    const std::vector<std::unique_ptr<QuadBatch>>& flattenedBatches() const { return baked_; }

  private:
    std::vector<DisplayObject*> children_;
    std::vector<std::unique_ptr<QuadBatch>> baked_;
    bool flattened_ = false;
};

}  // namespace display
