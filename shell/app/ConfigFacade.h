// The configuration operations that documents, views and menu commands call. A failure never
// reaches the window: it is shown in a box captioned with the operation and gives a neutral result.
#pragma once

#include <memory>
#include <string>

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Quayset {

class ConfigController;

class ConfigFacade {
 public:
  void setController(std::shared_ptr<ConfigController> controller);
  const std::shared_ptr<ConfigController>& getController() const { return controller_; }

  bool closeDoc(const std::string& docName);
  void getDocDescription(const std::string& docName, std::string& description,
                         std::string& syncText);
  bool isNewConfigNameUnique(const std::string& name,
                             const std::shared_ptr<NMEADeviceInfo>& device);
  bool isDocSync(const std::string& docName);
  // Fails silently: it runs as an edit box loses the focus, where a box would steal it again.
  bool applyControlSelection(const std::string& docName, const std::string& controlName,
                             const std::string& selection);
  bool changeControlValue(const std::string& docName, const std::string& controlName,
                          const std::string& value);
  void changeGrid(const std::string& docName);
  std::string extractNewDocName(const std::string& json);

 private:
  ConfigController& controller() const;

  std::shared_ptr<ConfigController> controller_;
};

}  // namespace Pelorvane::Quayset
