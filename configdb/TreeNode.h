// One node of the configuration tree's diagnostic dump: a title, lines and sub-nodes, copied by
// value. The heading flag marks the nodes of the root and of the lists.
#pragma once

#include <string>
#include <vector>

namespace Pelorvane {

// printf-style text; empty when the format cannot be measured.
std::string formatToString(const char* format, ...) __attribute__((format(printf, 1, 2)));

class TreeNode {
 public:
  TreeNode() = default;
  virtual ~TreeNode() = default;
  TreeNode(const TreeNode&) = default;
  TreeNode& operator=(const TreeNode&) = default;

  void addChild(const TreeNode& child) { children_.push_back(child); }
  // A child whose text is the formatted line.
  void addLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void setText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void setHeading(bool heading) { heading_ = heading; }

  bool isHeading() const { return heading_; }
  const std::string& text() const { return text_; }
  const std::vector<TreeNode>& children() const { return children_; }

 private:
  bool heading_ = false;
  std::string text_;
  std::vector<TreeNode> children_;
};

}  // namespace Pelorvane
