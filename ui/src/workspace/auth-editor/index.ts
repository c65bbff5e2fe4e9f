export { AuthEditor, type AuthEditorProps } from "./AuthEditor";
export { tokenExpiryText } from "./tokenExpiry";
