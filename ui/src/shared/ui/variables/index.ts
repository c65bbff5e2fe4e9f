export { AddVariableDialog, canAddVariable, type AddVariableDialogProps, type AddVariableScope, type AddVariableTarget } from "./AddVariableDialog";
export { completionQuery, insertCompletion, variableSuggestions, type CompletionQuery, type Suggestion } from "./completion";
export { describeVariable, useVariableContext, VariableContext, VariableProvider, type VariableContextValue, type VariableDescription } from "./context";
export { SECRET_MASK } from "./secretMask";
export { VariableHoverCard } from "./VariableHoverCard";
export { VariableInput, type VariableInputProps } from "./VariableInput";
export { refreshVariableDecorations, variableHighlighting, type VariableHighlightingOptions } from "./variableHighlighting";
