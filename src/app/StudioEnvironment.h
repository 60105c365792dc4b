#pragma once
// What the studio's stages need of the program around them that the commander tree does not
// give them: the settings root, the packet pool, the command root and the capture settings.
class GlobalCommander;

// Installed once the settings are loaded, before the capture manager and the tree are made.
void installStudioEnvironment(GlobalCommander* root);
// After the tree is built: links between its children.
void connectStudioTree(GlobalCommander* root);
// At exit, before the root goes.
void removeStudioEnvironment();
