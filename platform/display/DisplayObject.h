#pragma once
// The display tree: objects with a 2D transform, opacity and blend mode, and containers (sprites) that
// draw their children in order. Values are plain public fields, as the game sets them every frame.
#include <memory>
#include <vector>

namespace display {

enum class BlendMode { Normal, Additive };

class Sprite;

class DisplayObject {
  public:
    virtual ~DisplayObject() = default;

    double x = 0, y = 0;            // position in the parent's units
    double pivotX = 0, pivotY = 0;  // point of the object that sits at (x, y), in its own units
    double scaleX = 1, scaleY = 1;
    double rotation = 0;  // radians, clockwise on screen (y grows downwards)
    double alpha = 1;
    bool visible = true;
    bool touchable = false;  // never true in this game; kept for completeness of the framework
    BlendMode blendMode = BlendMode::Normal;

    Sprite* parent() const { return parent_; }
    void removeFromParent();

  private:
    friend class Sprite;
    Sprite* parent_ = nullptr;
};

// A container. Children are not owned: the game keeps every display object for the whole run.
class Sprite : public DisplayObject {
  public:
    ~Sprite() override;
    void addChild(DisplayObject* child);
    void addChildAt(DisplayObject* child, size_t index);
    void removeChild(DisplayObject* child);
    const std::vector<DisplayObject*>& children() const { return children_; }
    size_t numChildren() const { return children_.size(); }

  private:
    std::vector<DisplayObject*> children_;
};

}  // namespace display
