export { ContainerEditor } from "./ContainerEditor";
export { isBrowserLink, Markdown } from "./Markdown";
