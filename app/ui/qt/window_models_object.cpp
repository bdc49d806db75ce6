#include "app/ui/qt/window_models_object.hpp"

#include <QQmlEngine>

namespace quarnel::ui::qt {
namespace {

// Where an engine keeps the models published on it; a dynamic property, so that two engines
// (the snapshot programs make one a scene) each keep their own.
constexpr const char* kPublishedModels = "quarnelWindowModels";

}  // namespace

WindowModelsObject::WindowModelsObject(const WindowModels& models, QObject* parent) : QObject(parent), models_(models) {}

WindowModelsObject* WindowModelsObject::create(QQmlEngine* engine, QJSEngine*) {
  if (auto* published = qobject_cast<WindowModelsObject*>(engine->property(kPublishedModels).value<QObject*>())) {
    return published;
  }
  // Nothing published: QML owns this empty one and every model on it reads as null.
  return new WindowModelsObject(WindowModels{});
}

void WindowModelsObject::install(QQmlEngine& engine, const WindowModels& models) {
  auto* object = new WindowModelsObject(models, &engine);
  QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
  engine.setProperty(kPublishedModels, QVariant::fromValue<QObject*>(object));
}

}  // namespace quarnel::ui::qt
