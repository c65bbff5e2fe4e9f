export { AddVariableDialog, canAddVariable, type AddVariableDialogProps, type AddVariableScope, type AddVariableTarget } from "./AddVariableDialog";
export { completionQuery, insertCompletion, variableSuggestions, type CompletionQuery, type Suggestion } from "./completion";
export { useVariableContext, VariableContext, VariableProvider, type VariableContextValue } from "./context";
export { describeVariable, type VariableDescription } from "./describe";
export { SECRET_MASK } from "./secretMask";
export { VariableHoverCard } from "./VariableHoverCard";
export { VariableInput, type VariableInputProps } from "./VariableInput";
export { refreshVariableDecorations, variableHighlighting, type VariableHighlightingOptions } from "./variableHighlighting";
